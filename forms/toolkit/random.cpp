// SPDX-License-Identifier: MIT
#include "forms/toolkit/random.hpp"

#include <chrono>

namespace forms {

namespace {

TRandom& Shared() {
    static TRandom generator;
    return generator;
}

}  // namespace

// splitmix64: one 64-bit word of state, every seed a good start.
std::uint32_t TRandom::NextWord() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

// Multiply-and-shift maps a 32-bit word onto 0 to n - 1; the words that would make some results
// more likely than others are drawn again.
std::uint32_t TRandom::Next(std::uint32_t n) {
    if (n == 0) return 0;
    std::uint64_t product = static_cast<std::uint64_t>(NextWord()) * n;
    auto low = static_cast<std::uint32_t>(product);
    if (low < n) {
        const std::uint32_t threshold = (0u - n) % n;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(NextWord()) * n;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

void Randomize() {
    Shared().Seed(
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

void RandSeed(std::uint64_t seed) { Shared().Seed(seed); }

int Random(int n) {
    return n < 1 ? 0 : static_cast<int>(Shared().Next(static_cast<std::uint32_t>(n)));
}

}  // namespace forms
