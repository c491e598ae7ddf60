// SPDX-License-Identifier: MIT
#include "fcompare/first_difference.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace fcompare {
namespace {

// A plain scan serves as the reference for the faster search: it returns the index of the first
// unequal byte, or the length when there is none. It bounds only the first vector, so the second
// must be at least as long. The test below runs both on equal and altered buffers.
std::size_t scanned_byte_by_byte(const std::vector<unsigned char>& a,
                                 const std::vector<unsigned char>& b) {
    std::size_t at = 0;
    while (at < a.size() && a[at] == b[at]) ++at;
    return at;
}

// Lengths and places around the strides the search uses, checked against a plain scan.
TEST(FirstDifference, AgreesWithByteByByteScan) {
    const std::size_t lengths[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 10000, 1 << 20};
    const std::size_t places[] = {0,    1,    62,   63,   64,   65,
                                  4095, 4096, 4097, 8191, 9999, (1 << 20) - 1};
    for (const std::size_t length : lengths) {
        std::vector<unsigned char> a(length);
        for (std::size_t at = 0; at < length; ++at) a[at] = static_cast<unsigned char>(at * 7);
        EXPECT_EQ(first_difference(a.data(), a.data(), length), length) << "equal, " << length;
        for (const std::size_t place : places) {
            // A place beyond the buffer has no byte to change; length 0 thus gets only the equal
            // check.
            if (place >= length) continue;
            std::vector<unsigned char> b = a;
            // Flipping a bit guarantees a difference whatever the byte held.
            b[place] ^= 0x80;
            if (place + 3 < length) b[place + 3] ^= 0x01;  // a later difference must not win
            EXPECT_EQ(first_difference(a.data(), b.data(), length), scanned_byte_by_byte(a, b))
                << "length " << length << ", difference at " << place;
        }
    }
}

}  // namespace
}  // namespace fcompare
