// SPDX-License-Identifier: MIT
// The check that ends a fuzz run when an invariant breaks.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Aborts, so that libFuzzer keeps the input, when an invariant does not hold.
inline void require(bool holds, const char* invariant) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

}  // namespace fuzz
