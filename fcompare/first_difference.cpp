// SPDX-License-Identifier: MIT
#include "fcompare/first_difference.hpp"

#include <algorithm>
#include <cstring>

namespace fcompare {

std::size_t first_difference(const unsigned char* a, const unsigned char* b, std::size_t count) {
    // Coarse strides find the region cheaply, finer ones narrow it down to the byte.
    constexpr std::size_t kStrides[] = {4096, 64, 1};
    std::size_t at = 0;
    for (const std::size_t stride : kStrides) {
        while (at < count) {
            const std::size_t length = std::min(stride, count - at);
            if (std::memcmp(a + at, b + at, length) != 0) break;
            at += length;
        }
    }
    return at;
}

}  // namespace fcompare
