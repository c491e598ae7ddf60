// SPDX-License-Identifier: MIT
// Writes MAINICON as a PNG file, for packaging: main_icon_png FILE.png [SIZE]
// At 32 pixels (the default) it is the pixel map itself; at other sizes the map is scaled by a
// whole number, nearest neighbour, so the pixel look stays (see IconAtSize).
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "snake/icon_sizes.hpp"
#include "snake/main_icon.hpp"

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[2]) : forms::TIcon::kSize;
    if (argc < 2 || argc > 3 || size < forms::TIcon::kSize / 2 || size > 1024) {
        std::fprintf(stderr, "usage: %s FILE.png [SIZE from 16 to 1024]\n", argv[0]);
        return 2;
    }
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
