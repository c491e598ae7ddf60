// SPDX-License-Identifier: MIT
#include "forms/toolkit/timer.hpp"

namespace forms {

void TTimer::SetEnabled(bool enabled) {
    if (enabled != enabled_) due_.reset();
    enabled_ = enabled;
}

void TTimer::SetInterval(unsigned interval) {
    interval_ = interval;
    due_.reset();
}

std::optional<Millis> TTimer::Due(Millis now) {
    if (!enabled_ || interval_ == 0) return std::nullopt;
    if (!due_) due_ = now + interval_;
    return due_;
}

void TTimer::FireIfDue(Millis now) {
    const std::optional<Millis> due = Due(now);
    if (!due || *due > now) return;
    // The next one keeps the cadence, unless that too has passed: then it counts from now.
    const Millis next = *due + interval_;
    due_ = next > now ? next : now + interval_;
    if (OnTimer) OnTimer(this);
}

}  // namespace forms
