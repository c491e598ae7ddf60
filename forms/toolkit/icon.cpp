// SPDX-License-Identifier: MIT
#include "forms/toolkit/icon.hpp"

namespace forms {

// Flattens the icon's text rows into pixel words, looking up each character in the palette.
std::vector<std::uint32_t> IconToArgb(const TIcon& icon) {
    std::vector<std::uint32_t> argb;
    argb.reserve(TIcon::kSize * TIcon::kSize);
    for (std::string_view row : icon.Rows) {
        for (char pixel : row) {
            const int index = IconPaletteIndex(pixel);
            // Palette colours get full alpha, which keeps even black apart from a transparent 0.
            argb.push_back(index < 0
                               ? 0u
                               : 0xFF000000u |
                                     ColorToPixel(icon.Palette[static_cast<std::size_t>(index)]));
        }
    }
    return argb;
}

}  // namespace forms
