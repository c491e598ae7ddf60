// SPDX-License-Identifier: MIT
#pragma once
// The line that tells how far a long stretch without differences has come: shown where the
// next difference line would go once the stretch has lasted a second, then renewed at most
// four times a second. The console takes it away before the next text.

#include <chrono>
#include <cstdint>
#include <string>

#include "console/console.hpp"
#include "fcompare/failure.hpp"

namespace fcompare {

// "СРАВНЕНО 37% (397410304 ИЗ 1073741824 БАЙТ)"
std::string progress_text(std::uint64_t compared, std::uint64_t total);

class ProgressLine {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressLine(std::uint64_t total) : total_(total) { restart(); }

    // A stretch without differences begins: at the start, and after each key wait.
    void restart() { due_ = Clock::now() + kFirstAfter; }
    // Milliseconds until the line is next due, for a wait that should end then.
    int wait_ms() const;
    // Shows how far the comparison is, if that is due.
    Failure update(console::Console& console, std::uint64_t compared);

    static constexpr std::chrono::milliseconds kFirstAfter{1000};
    static constexpr std::chrono::milliseconds kRenewedAfter{250};

  private:
    std::uint64_t total_;
    Clock::time_point due_;
};

}  // namespace fcompare
