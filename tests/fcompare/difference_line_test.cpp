// SPDX-License-Identifier: MIT
#include "fcompare/difference_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace fcompare {
namespace {

// Checks the two halves of a hex difference listing: the line that shows an offset with the two
// differing bytes, and the number of digits its offset column needs for a given length. Each has
// its own table and parameterized test, and the line test takes its width from the row instead of
// calling the width function, so a failure points to one of them.
struct LineCase {
    std::uint64_t offset;
    unsigned char byte1;
    unsigned char byte2;
    int digits;
    const char* line;
};

class DifferenceLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(DifferenceLineTest, ShowsOffsetAndBytesInHex) {
    const LineCase& row = GetParam();
    EXPECT_EQ(difference_line(row.offset, row.byte1, row.byte2, row.digits), row.line);
}

// The offset is padded with zeros to the row's width, so 5 at width 5 reads 00005. The last row
// fills all 16 digits a 64-bit offset can need.
INSTANTIATE_TEST_SUITE_P(Table, DifferenceLineTest,
                         testing::Values(LineCase{0x012F, 0x3C, 0xA0, 4, "012F=3C-A0"},
                                         LineCase{0x0000, 0x00, 0xFF, 4, "0000=00-FF"},
                                         LineCase{0xFEFF, 0x9A, 0x0B, 4, "FEFF=9A-0B"},
                                         LineCase{0x00005, 0x41, 0x61, 5, "00005=41-61"},
                                         LineCase{0x10005, 0xDE, 0xAD, 5, "10005=DE-AD"},
                                         LineCase{std::numeric_limits<std::uint64_t>::max(), 0x01,
                                                  0x10, 16, "FFFFFFFFFFFFFFFF=01-10"}),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             std::string name = info.param.line;
                             // The expected line doubles as the test name once its separators are
                             // replaced: 012F=3C-A0 becomes 012F_3C_A0. Rows therefore need
                             // distinct lines.
                             std::replace(name.begin(), name.end(), '=', '_');
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

struct WidthCase {
    std::uint64_t length;
    int digits;
};

class OffsetDigitsTest : public testing::TestWithParam<WidthCase> {};

// The largest offset is the length less one: 0x10000 bytes end at FFFF and fit four digits, while
// 0x10001 end at 10000 and need five. Four is the least, even for length 0.
TEST_P(OffsetDigitsTest, FitsTheLargestOffsetCompared) {
    EXPECT_EQ(offset_digits(GetParam().length), GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(Table, OffsetDigitsTest,
                         testing::Values(WidthCase{0, 4}, WidthCase{1, 4}, WidthCase{300, 4},
                                         WidthCase{0x10000, 4}, WidthCase{0x10001, 5},
                                         WidthCase{0x100000, 5}, WidthCase{0x100001, 6},
                                         WidthCase{0x100000000, 8}, WidthCase{0x100000001, 9},
                                         WidthCase{std::numeric_limits<std::uint64_t>::max(), 16}),
                         [](const testing::TestParamInfo<WidthCase>& info) {
                             char name[32];
                             // At most 6 letters, 16 digits and the terminator are written, 23
                             // bytes of the 32.
                             std::snprintf(name, sizeof name, "Length%llX",
                                           static_cast<unsigned long long>(info.param.length));
                             return std::string(name);
                         });

}  // namespace
}  // namespace fcompare
