// SPDX-License-Identifier: MIT
// The one way the game can fail: there is no desktop it can show its window on.
#pragma once

#include <stdexcept>

namespace forms {

// No display that anybody asked for is there to show the window on, or it cannot show it.
class DisplayUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace forms
