// SPDX-License-Identifier: MIT
// A timer of the form: while enabled it calls OnTimer every Interval milliseconds from the message
// loop, on the one thread. A timer that comes due late fires once, not once per missed interval.
#pragma once

#include <cstdint>
#include <optional>

#include "forms/toolkit/events.hpp"
#include "forms/toolkit/property.hpp"

namespace forms {

using Millis = std::int64_t;

class TTimer : public TObject {
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned GetInterval() const { return interval_; }
    void SetInterval(unsigned interval);

  public:
    Property<TTimer, bool, &TTimer::GetEnabled, &TTimer::SetEnabled> Enabled{this};
    Property<TTimer, unsigned, &TTimer::GetInterval, &TTimer::SetInterval> Interval{this};
    TNotifyEvent OnTimer;

    // When the loop lets it fire next; arms it from `now` if it was (re)started since.
    std::optional<Millis> Due(Millis now);
    // Fires it if it is due at `now`, and sets its next due time first.
    void FireIfDue(Millis now);

  private:
    bool enabled_ = true;
    unsigned interval_ = 1000;
    std::optional<Millis> due_;
};

}  // namespace forms
