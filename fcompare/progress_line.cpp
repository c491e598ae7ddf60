// SPDX-License-Identifier: MIT
#include "fcompare/progress_line.hpp"

namespace fcompare {

// Formats the progress text and paces its display: update does nothing before due_, and wait_ms
// turns the same due_ into a wait.
std::string progress_text(std::uint64_t compared, std::uint64_t total) {
    // The cast drops the fraction, so 99.9 shows as 99.
    const auto percent = static_cast<unsigned>(static_cast<long double>(compared) * 100 /
                                               static_cast<long double>(total));
    return "СРАВНЕНО " + std::to_string(percent) + "% (" + std::to_string(compared) + " ИЗ " +
           std::to_string(total) + " БАЙТ)";
}

int ProgressLine::wait_ms() const {
    // Rounds up, so that 0.4 ms left gives 1 and a wait of that length does not end before due_.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due_ - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

Failure ProgressLine::update(console::Console& console, std::uint64_t compared) {
    const Clock::time_point now = Clock::now();
    if (now < due_) return {};
    // Counts from now, not from the old due_, so a late call is not followed by a burst of
    // renewals.
    due_ = now + kRenewedAfter;
    return console.show_status(progress_text(compared, total_));
}

}  // namespace fcompare
