// SPDX-License-Identifier: MIT
#pragma once
// Which line feeds go with the carriage return before them. A paste sends CR LF for a line end:
// its CR is Enter, and its LF comes in the same read or a few milliseconds later; a LF typed
// later is a key of its own. Enter answers at once: the LF is looked for when it comes, never
// waited for, and one already waiting when the program first looks again after a busy spell
// counts as well. Pure: the caller owns the clock and says when it reads, when it looks at
// the terminal and what it finds there.
//
// The states, and what moves them:
//   Apart     the last key was no CR                    a read that ends with a CR: Awaited
//   Awaited   a read ended with a CR                    the first look: Watched, or InTime
//                                                       when input waits already
//   Watched   looked at until `deadline_`, kWindow      input seen by then: InTime; the
//             after the read or the first look          deadline passed: Apart
//   InTime    input came in time                        the next read: a LF first in it goes
// Every read that brings keys leaves Awaited when its last key is a CR, Apart otherwise.

#include <chrono>
#include <deque>
#include <vector>

#include "console/key.hpp"

namespace console {

class PastedLineFeeds {
  public:
    using Clock = std::chrono::steady_clock;

    // How soon after its CR the LF of a pasted CR LF comes, at most.
    static constexpr std::chrono::milliseconds kWindow{5};

    // The keys of one read made at `now`, in order: appends those to `taken` that are no
    // pasted LF.
    void take(std::vector<Key>& read, std::deque<Key>& taken, Clock::time_point now);
    // Before a look at the terminal at `now`: for how many milliseconds from now input that
    // comes still counts as in time; -1 when none would.
    int watch_ms(Clock::time_point now);
    // A look within what watch_ms allowed found input waiting.
    void input_seen();

  private:
    enum class State { Apart, Awaited, Watched, InTime };

    State state_ = State::Apart;
    Clock::time_point carriage_return_at_{};
    Clock::time_point deadline_{};
};

}  // namespace console
