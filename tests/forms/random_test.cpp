// SPDX-License-Identifier: MIT
#include "forms/toolkit/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace forms {
namespace {

// Checks that seeded generators repeat their draws, that the draws are spread evenly, and that
// they stay below the given bound. The seeds are fixed, so the statistical checks give the same
// result on each run.
TEST(Random, ASeedGivesTheSameDrawsAndOtherSeedsOthers) {
    TRandom a(42), b(42), c(43);
    std::vector<std::uint32_t> fromA, fromB, fromC;
    for (int n = 0; n < 20; ++n) {
        fromA.push_back(a.Next(1000));
        fromB.push_back(b.Next(1000));
        fromC.push_back(c.Next(1000));
    }
    EXPECT_EQ(fromA, fromB);
    EXPECT_NE(fromA, fromC);
}

TEST(Random, EveryValueOfASmallRangeComesAboutEquallyOften) {
    TRandom random(1);
    std::array<int, 5> counts{};
    // at() throws on an index of 5 or more, so a draw outside the range fails the test too.
    for (int n = 0; n < 50000; ++n) ++counts.at(random.Next(5));
    for (int count : counts) EXPECT_NEAR(count, 10000, 400);
}

// With a remainder, values below 2^32 mod N would come twice as often for N = 3 * 2^30: a half
// of all draws below 2^30 instead of a third.
TEST(Random, HasNoModuloBias) {
    TRandom random(2);
    // The suffix matters: 3 * 2^30 fits in 32 unsigned bits but not in a signed int.
    const std::uint32_t n = 3u << 30;
    int low = 0;
    const int draws = 30000;
    for (int k = 0; k < draws; ++k) {
        const std::uint32_t value = random.Next(n);
        ASSERT_LT(value, n);
        low += value < (1u << 30);
    }
    EXPECT_NEAR(static_cast<double>(low) / draws, 1.0 / 3, 0.02);
}

TEST(Random, TheSharedGeneratorDrawsBelowN) {
    RandSeed(5);
    for (int k = 0; k < 1000; ++k) {
        const int value = Random(255);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 255);
    }
    // A range of one has only 0 to give, and a range of zero gives 0 as well.
    EXPECT_EQ(Random(1), 0);
    EXPECT_EQ(Random(0), 0);
    RandSeed(5);
    // The wide range makes it very unlikely that two draws agree by chance, so equality shows that
    // RandSeed restarts the sequence.
    const int first = Random(1 << 30);
    RandSeed(5);
    EXPECT_EQ(Random(1 << 30), first);
}

}  // namespace
}  // namespace forms
