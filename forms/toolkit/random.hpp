// SPDX-License-Identifier: MIT
// The toolkit's random numbers: a seedable generator whose draws are uniform over 0 to N - 1,
// without the bias that taking a remainder would give.
#pragma once

#include <cstdint>

namespace forms {

class TRandom {
  public:
    explicit TRandom(std::uint64_t seed = 0) : state_(seed) {}
    void Seed(std::uint64_t seed) { state_ = seed; }
    // Uniform over 0 to n - 1; 0 when n is 0.
    std::uint32_t Next(std::uint32_t n);

  private:
    std::uint32_t NextWord();
    std::uint64_t state_;
};

// The program's shared generator, as the toolkit's global functions use it.
void Randomize();  // seeds it from the clock
void RandSeed(std::uint64_t seed);
int Random(int n);  // uniform over 0 to n - 1; 0 when n < 1

}  // namespace forms
