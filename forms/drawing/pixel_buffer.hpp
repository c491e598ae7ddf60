// SPDX-License-Identifier: MIT
// A view of a 32-bit surface: rows of 0x00RRGGBB words, `Stride` words apart.
#pragma once

#include <cstdint>

#include "forms/core/rect.hpp"

namespace forms {

struct PixelBuffer {
    std::uint32_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    int Stride = 0;

    std::uint32_t* Row(int y) const { return Pixels + static_cast<long>(y) * Stride; }
    TRect Bounds() const { return {0, 0, Width, Height}; }
};

}  // namespace forms
