// SPDX-License-Identifier: MIT
// The auto-repeat a Wayland client makes itself: a held key that repeats comes again `delay` ms
// after it went down and then `rate` times a second until it is let go (or another goes down);
// a repeat that comes due late comes once, not once per missed interval.
#pragma once

#include <cstdint>
#include <optional>

#include "forms/toolkit/timer.hpp"

namespace forms {

class KeyRepeat {
  public:
    // wl_keyboard.repeat_info: repeats a second (0 for none) and the delay in ms.
    void SetRate(int rate, int delay);
    // A key went down at `now`; `repeats` says whether the keymap lets it repeat.
    void Press(std::uint32_t key, bool repeats, Millis now);
    void Release(std::uint32_t key);
    // The keyboard has left the window.
    void Stop() { held_.reset(); }

    // When the held key repeats next, if one does.
    std::optional<Millis> Next() const;
    // The held key, if its repeat is due at `now`; the one after it is set.
    std::optional<std::uint32_t> Due(Millis now);

  private:
    int rate_ = 25;
    int delay_ = 600;
    std::optional<std::uint32_t> held_;
    Millis next_ = 0;
};

}  // namespace forms
