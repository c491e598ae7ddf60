// SPDX-License-Identifier: MIT
// The toolkit's object root and the shapes of its event handlers.
#pragma once

#include <cstdint>
#include <functional>

namespace forms {

class TObject {
  public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;

}  // namespace forms
