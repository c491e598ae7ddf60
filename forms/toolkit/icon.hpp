// SPDX-License-Identifier: MIT
// A window icon of 32 x 32 pixels in 16 colours, kept as a text pixel map: one character per
// pixel, a hexadecimal digit naming a palette entry or '.' for a transparent pixel.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "forms/core/color.hpp"

namespace forms {

struct TIcon {
    static constexpr int kSize = 32;
    std::array<TColor, 16> Palette;
    std::array<std::string_view, kSize> Rows;
};

constexpr int IconPaletteIndex(char pixel) {
    if (pixel >= '0' && pixel <= '9') return pixel - '0';
    if (pixel >= 'A' && pixel <= 'F') return pixel - 'A' + 10;
    return -1;
}

constexpr bool IsWellFormed(const TIcon& icon) {
    for (std::string_view row : icon.Rows) {
        if (row.size() != TIcon::kSize) return false;
        for (char pixel : row) {
            if (pixel != '.' && IconPaletteIndex(pixel) < 0) return false;
        }
    }
    return true;
}

// The picture as 0xAARRGGBB words, row by row; transparent pixels are 0.
std::vector<std::uint32_t> IconToArgb(const TIcon& icon);

}  // namespace forms
