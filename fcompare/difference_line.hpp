// SPDX-License-Identifier: MIT
#pragma once
// The line that shows one differing byte: the offset in upper-case hexadecimal, "=", the byte
// of file 1, "-", the byte of file 2, as in 012F=3C-A0.

#include <cstdint>
#include <string>

namespace fcompare {

// Digits of every offset in a run that compares `length` bytes: as many as the largest offset
// needs, and at least four.
int offset_digits(std::uint64_t length);

std::string difference_line(std::uint64_t offset, unsigned char byte1, unsigned char byte2,
                            int digits);

}  // namespace fcompare
