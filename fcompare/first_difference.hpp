// SPDX-License-Identifier: MIT
#pragma once
// Finds where two byte ranges first differ, skipping equal stretches with memcmp; the answer is
// the one a byte-by-byte scan gives.

#include <cstddef>

namespace fcompare {

// The index of the first differing byte of a[0..count) and b[0..count), or count if none.
std::size_t first_difference(const unsigned char* a, const unsigned char* b, std::size_t count);

}  // namespace fcompare
