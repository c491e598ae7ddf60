// SPDX-License-Identifier: MIT
// The comparison on a terminal of the test's own: files and keys in, difference lines out.
#include "fcompare/comparison.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "console/runtime_error.hpp"
#include "tests/console/test_console.hpp"
#include "tests/fcompare/named_files.hpp"

namespace fcompare {
namespace {

struct ComparisonCase {
    const char* name;
    std::string one;
    std::string two;
    std::uint64_t length;
    std::string keys;  // typed before the comparison starts
    std::string shown;
    int failure = 0;

    friend void PrintTo(const ComparisonCase& what, std::ostream* out) { *out << what.name; }
};

class ComparisonTest : public ::testing::TestWithParam<ComparisonCase> {
  protected:
    console::testing::TestConsole test_{80};
    console::Console& console_ = test_.open("dumb");
    testing::NamedFiles files_;

    Failure compare(const std::string& one, const std::string& two, std::uint64_t length) {
        std::optional<InputFile> file1 = InputFile::open(files_.write("one", one)).file;
        std::optional<InputFile> file2 = InputFile::open(files_.write("two", two)).file;
        EXPECT_TRUE(file1 && file2);
        return compare_files(console_, *file1, *file2, length);
    }
};

TEST_P(ComparisonTest, ShowsEachDifferenceAndWaitsForAKey) {
    const ComparisonCase& pair = GetParam();
    test_.terminal().type(pair.keys);
    EXPECT_EQ(compare(pair.one, pair.two, pair.length).code, pair.failure);
    EXPECT_EQ(test_.shown_to_the_end(), pair.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ComparisonTest,
    ::testing::Values(ComparisonCase{"IdenticalFilesShowNothing", "abc", "abc", 3, "", ""},
                      ComparisonCase{"AnyKeyButEnterGoesOn", "abcd", "xbcz", 4, " q",
                                     "0000=61-78\r\n0003=64-7A\r\n"},
                      ComparisonCase{"EnterStops", "abcd", "xbcz", 4, "\r", "0000=61-78"},
                      ComparisonCase{"ExtendedKeysAnswerNoWait", "ab", "xy", 2, "\x1b[A \x1bOA\r",
                                     "0000=61-78\r\n0001=62-79"},
                      ComparisonCase{"OnlyTheLengthGivenIsCompared", "abcd", "abyz", 2, "", ""},
                      // Both files shrank below the length: the bytes they still gave come first.
                      ComparisonCase{"AFileThatEndsEarlyFails", "abc", "abz", 6, " ",
                                     "0002=63-7A\r\n", console::kReadBeyondEnd}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys typed only once a line is shown: after each wait the files are read again from there.
TEST_F(ComparisonTest, WaitsForKeysTypedAfterTheLine) {
    std::string shown;
    std::thread user([&] {
        shown = test_.terminal().shown_until("0000=61-78");
        test_.terminal().type_to_a_reader(" ");
        shown += test_.terminal().shown_until("0002=63-7A");
        test_.terminal().type_to_a_reader("\r");
    });
    EXPECT_FALSE(compare("abcd", "xbzd", 4));
    user.join();
    EXPECT_EQ(shown + test_.shown_to_the_end(), "0000=61-78\r\n0002=63-7A");
}

}  // namespace
}  // namespace fcompare
