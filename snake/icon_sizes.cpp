// SPDX-License-Identifier: MIT
#include "snake/icon_sizes.hpp"

#include <string>

namespace {

constexpr char kTransparent = '.';

// Half the map in each direction: each pixel takes the colour that covers most of its 2 x 2
// block, an opaque one winning a tie, so the one-pixel frame stays on all four sides.
std::vector<std::string> Halved(const std::vector<std::string>& rows) {
    std::vector<std::string> halved;
    for (std::size_t y = 0; y + 1 < rows.size(); y += 2) {
        std::string row;
        for (std::size_t x = 0; x + 1 < rows[y].size(); x += 2) {
            const char block[4] = {rows[y][x], rows[y][x + 1], rows[y + 1][x], rows[y + 1][x + 1]};
            char best = block[0];
            int bestCount = 0;
            for (char pixel : block) {
                int count = 0;
                for (char other : block) count += other == pixel;
                const bool beatsTie = best == kTransparent && pixel != kTransparent;
                if (count > bestCount || (count == bestCount && beatsTie)) {
                    best = pixel;
                    bestCount = count;
                }
            }
            row += best;
        }
        halved.push_back(row);
    }
    return halved;
}

}  // namespace

std::vector<std::uint32_t> IconAtSize(const forms::TIcon& icon, int size) {
    std::vector<std::string> rows(icon.Rows.begin(), icon.Rows.end());
    if (size < forms::TIcon::kSize) rows = Halved(rows);
    const int mapSize = static_cast<int>(rows.size());
    const int scale = size / mapSize;
    const int margin = (size - mapSize * scale) / 2;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(size) * size, 0u);
    for (int y = 0; y < mapSize * scale; ++y) {
        for (int x = 0; x < mapSize * scale; ++x) {
            const int index = forms::IconPaletteIndex(rows[y / scale][x / scale]);
            if (index < 0) continue;
            argb[static_cast<std::size_t>(y + margin) * size + x + margin] =
                0xFF000000u | forms::ColorToPixel(icon.Palette[static_cast<std::size_t>(index)]);
        }
    }
    return argb;
}
