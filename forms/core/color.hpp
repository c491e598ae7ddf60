// SPDX-License-Identifier: MIT
// Stores colours as the form toolkit does: explicit colours are 0x00BBGGRR, system colours carry
// 0xFF in the high byte and the system colour's index in the low byte until they are resolved.
#pragma once

#include <cstdint>

namespace forms {

using TColor = std::uint32_t;

inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;

constexpr TColor RGB(int red, int green, int blue) {
    return static_cast<TColor>(red & 0xFF) | static_cast<TColor>(green & 0xFF) << 8 |
           static_cast<TColor>(blue & 0xFF) << 16;
}

// The explicit colour a system colour stands for on this desktop; explicit colours pass unchanged.
TColor ColorToRGB(TColor color);

// The 0x00RRGGBB word a 32-bit surface holds for `color`.
std::uint32_t ColorToPixel(TColor color);

// The explicit colour of a 0x00RRGGBB surface word.
TColor PixelToColor(std::uint32_t pixel);

}  // namespace forms
