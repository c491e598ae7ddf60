// SPDX-License-Identifier: MIT
// Writes MAINICON as a PNG file, for packaging: main_icon_png FILE.png [SIZE]
// At 32 pixels (the default) it is the pixel map itself; at other sizes the map is scaled by a
// whole number, nearest neighbour, so the pixel look stays (see IconAtSize).
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "snake/main_icon.hpp"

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

// The icon as SIZE x SIZE premultiplied ARGB words: the largest whole-number scale of the map
// that fits, centred on a transparent square; below 32 pixels, of the halved map.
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

}  // namespace

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[2]) : forms::TIcon::kSize;
    if (argc < 2 || argc > 3 || size < forms::TIcon::kSize / 2 || size > 1024) {
        std::fprintf(stderr, "usage: %s FILE.png [SIZE from 16 to 1024]\n", argv[0]);
        return 2;
    }
    // Opaque or fully transparent pixels only, so the words are already premultiplied.
    std::vector<std::uint32_t> argb = IconAtSize(MAINICON, size);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(argb.data()), CAIRO_FORMAT_ARGB32, size, size, size * 4);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
