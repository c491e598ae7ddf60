// SPDX-License-Identifier: MIT
#include "fcompare/difference_line.hpp"

namespace fcompare {
namespace {

char hex_digit(unsigned nibble) {
    const char digit = static_cast<char>('0' + nibble);
    // For nibble 10, '0' + 10 is ':' (58), and 7 more gives 'A' (65).
    return digit > '9' ? static_cast<char>(digit + 7) : digit;
}

void append_hex(std::string& line, std::uint64_t value, int digits) {
    // Four digits take shifts 12, 8, 4 and 0; higher bits of `value` are dropped.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        line += hex_digit(static_cast<unsigned>(value >> shift) & 0xF);
    }
}

}  // namespace

int offset_digits(std::uint64_t length) {
    int digits = 4;
    // For 0, length - 1 would wrap round and give 16 digits.
    if (length == 0) return digits;
    // Length 0x10000 ends at offset 0xFFFF and keeps four digits; 0x10001 needs five.
    const std::uint64_t largest = length - 1;
    while (digits < 16 && (largest >> (4 * digits)) != 0) ++digits;
    return digits;
}

std::string difference_line(std::uint64_t offset, unsigned char byte1, unsigned char byte2,
                            int digits) {
    std::string line;
    append_hex(line, offset, digits);
    line += '=';
    append_hex(line, byte1, 2);
    line += '-';
    append_hex(line, byte2, 2);
    return line;
}

}  // namespace fcompare
