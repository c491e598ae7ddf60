// SPDX-License-Identifier: MIT
#include "console/pasted_line_feeds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace console {
namespace {

// What the console does, at a time in milliseconds from the start: a read of some bytes, or a
// look at the terminal that waits at most `longest_ms` (-1: as long as a line feed counts) and
// sees input if it has come by then (`input_at_ms`, -1 when none comes).
struct Step {
    int at_ms;
    std::string read{};
    int input_at_ms = -1;
    int longest_ms = 0;
};

struct LineFeedCase {
    const char* name;
    std::vector<Step> steps;
    std::string keys;  // one byte a key
};

std::vector<LineFeedCase> line_feed_cases() {
    const Step look_now{.at_ms = 0};
    return {
        {"SameReadAsItsCarriageReturn", {{.at_ms = 0, .read = "a\r\nb"}}, "a\rb"},
        {"OneMillisecondLaterWhileWaitingForAKey",
         {{.at_ms = 0, .read = "a\r"},
          {.at_ms = 0, .input_at_ms = 1, .longest_ms = -1},
          {.at_ms = 1, .read = "\n"}},
         "a\r"},
        {"TwentyMillisecondsLaterIsAKey",
         {{.at_ms = 0, .read = "a\r"}, {.at_ms = 0, .longest_ms = -1}, {.at_ms = 20, .read = "\n"}},
         "a\r\n"},
        {"TheWindowCountsFromTheRead",
         {{.at_ms = 0, .read = "a\r"},
          {.at_ms = 3, .input_at_ms = 6, .longest_ms = -1},
          {.at_ms = 6, .read = "\n"}},
         "a\r\n"},
        {"ALookAfterTheWindowFindsItLate",
         {{.at_ms = 0, .read = "a\r"},
          look_now,
          {.at_ms = 6, .input_at_ms = 6},
          {.at_ms = 6, .read = "\n"}},
         "a\r\n"},
        {"AShortLookLeavesTheRestOfTheWindow",
         {{.at_ms = 0, .read = "a\r"},
          look_now,
          {.at_ms = 1, .input_at_ms = 4, .longest_ms = -1},
          {.at_ms = 4, .read = "\n"}},
         "a\r"},
        // The program was busy after the read: what waits at its first look came before it
        // could tell, and counts; what comes after that look is late.
        {"WaitingAtTheFirstLookAfterABusySpell",
         {{.at_ms = 0, .read = "a\r"},
          {.at_ms = 30, .input_at_ms = 2},
          {.at_ms = 30, .read = "\n"}},
         "a\r"},
        {"ComingAfterTheFirstLookOfABusySpellIsAKey",
         {{.at_ms = 0, .read = "a\r"},
          {.at_ms = 10},
          {.at_ms = 13, .input_at_ms = 12},
          {.at_ms = 13, .read = "\n"}},
         "a\r\n"},
        {"AnotherKeyComesFirst",
         {{.at_ms = 0, .read = "a\r"},
          {.at_ms = 0, .input_at_ms = 1, .longest_ms = -1},
          {.at_ms = 1, .read = "b\n"}},
         "a\rb\n"},
        {"OnlyOneLineFeedGoesWithIt", {{.at_ms = 0, .read = "\r\n\n"}}, "\r\n"},
        {"ACarriageReturnWithinTheReadIsNone",
         {{.at_ms = 0, .read = "a\rb"},
          {.at_ms = 0, .input_at_ms = 1, .longest_ms = -1},
          {.at_ms = 1, .read = "\n"}},
         "a\rb\n"},
    };
}

class PastedLineFeedsTest : public testing::TestWithParam<LineFeedCase> {};

TEST_P(PastedLineFeedsTest, TakesKeys) {
    const PastedLineFeeds::Clock::time_point start{};
    PastedLineFeeds line_feeds;
    std::deque<Key> taken;
    for (const Step& step : GetParam().steps) {
        const auto at = start + std::chrono::milliseconds(step.at_ms);
        if (!step.read.empty()) {
            std::vector<Key> read;
            for (const char byte : step.read) read.push_back(character(std::string(1, byte)));
            line_feeds.take(read, taken, at);
            continue;
        }
        const int counts_ms = line_feeds.watch_ms(at);
        if (counts_ms < 0) continue;
        const int waited = step.longest_ms < 0 ? counts_ms : std::min(counts_ms, step.longest_ms);
        if (step.input_at_ms >= 0 && step.input_at_ms <= step.at_ms + waited) {
            line_feeds.input_seen();
        }
    }
    std::string keys;
    for (const Key& key : taken) keys += key.bytes;
    EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Table, PastedLineFeedsTest, testing::ValuesIn(line_feed_cases()),
                         [](const testing::TestParamInfo<LineFeedCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace console
