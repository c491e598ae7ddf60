// SPDX-License-Identifier: MIT
#include "forms/platform/wayland/key_repeat.hpp"

#include <algorithm>

namespace forms {

// Holds at most one repeating key and the time it comes next: the caller waits until Next() and
// then takes the key with Due(), which sets the following time.
void KeyRepeat::SetRate(int rate, int delay) {
    rate_ = std::max(0, rate);
    delay_ = std::max(0, delay);
    if (rate_ == 0) held_.reset();
}

void KeyRepeat::Press(std::uint32_t key, bool repeats, Millis now) {
    if (repeats && rate_ > 0) {
        held_ = key;
        next_ = now + delay_;
    } else {
        held_.reset();
    }
}

void KeyRepeat::Release(std::uint32_t key) {
    if (held_ == key) held_.reset();
}

std::optional<Millis> KeyRepeat::Next() const {
    if (!held_) return std::nullopt;
    return next_;
}

std::optional<std::uint32_t> KeyRepeat::Due(Millis now) {
    if (!held_ || now < next_) return std::nullopt;
    // A key is held only while rate_ is above 0, so the division is defined; a rate above 1000
    // still gives 1 ms.
    const Millis interval = std::max(1, 1000 / rate_);
    next_ += interval;
    // At an interval of 40, a repeat due at 1000 but taken at 1100 is next due at 1140, not 1040.
    if (next_ <= now) next_ = now + interval;
    return held_;
}

}  // namespace forms
