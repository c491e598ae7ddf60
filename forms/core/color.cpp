// SPDX-License-Identifier: MIT
#include "forms/core/color.hpp"

#include "forms/core/system_colors.hpp"

namespace forms {

TColor ColorToRGB(TColor color) {
    if ((color & 0xFF000000u) == 0xFF000000u) return SystemColor(static_cast<int>(color & 0xFF));
    return color & 0x00FFFFFFu;
}

std::uint32_t ColorToPixel(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

TColor PixelToColor(std::uint32_t pixel) {
    return RGB(static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
               static_cast<int>(pixel & 0xFF));
}

}  // namespace forms
