// SPDX-License-Identifier: MIT
#pragma once
// The check that ends a fuzz run when an invariant breaks, and the reader of the input's bytes
// that the targets share.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Aborts, so that libFuzzer keeps the input, when an invariant does not hold.
inline void require(bool holds, const char* invariant) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

// Takes the input's bytes from the front; past the end it reads zeros.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    // `count` bytes (at most 4), little-endian.
    std::uint32_t number(int count) {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 8 * count; shift += 8) value |= std::uint32_t{byte()} << shift;
        return value;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace fuzz
