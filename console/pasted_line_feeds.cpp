// SPDX-License-Identifier: MIT
#include "console/pasted_line_feeds.hpp"

#include <algorithm>
#include <utility>

namespace console {

void PastedLineFeeds::take(std::vector<Key>& read, std::deque<Key>& taken, Clock::time_point now) {
    // Bytes that finish no key yet leave everything as it was.
    if (read.empty()) return;
    bool after_carriage_return = state_ == State::InTime;
    for (Key& key : read) {
        const bool pasted = after_carriage_return && key.is('\n');
        after_carriage_return = key.is('\r');
        if (!pasted) taken.push_back(std::move(key));
    }
    state_ = after_carriage_return ? State::Awaited : State::Apart;
    carriage_return_at_ = now;
}

int PastedLineFeeds::watch_ms(Clock::time_point now) {
    if (state_ == State::Awaited) {
        // After a busy spell, what waits at the first look came before the program could
        // tell it from the CR's read.
        state_ = State::Watched;
        deadline_ = std::max(carriage_return_at_ + kWindow, now);
    }
    if (state_ != State::Watched) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now).count();
    if (left < 0) {
        state_ = State::Apart;
        return -1;
    }
    return static_cast<int>(left);
}

void PastedLineFeeds::input_seen() {
    if (state_ == State::Watched) state_ = State::InTime;
}

}  // namespace console
