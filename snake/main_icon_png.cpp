// SPDX-License-Identifier: MIT
// Writes MAINICON as a 32 x 32 PNG file, for packaging: main_icon_png FILE
#include <cairo.h>

#include <cstdio>
#include <vector>

#include "main_icon.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    // Opaque or fully transparent pixels only, so the words are already premultiplied.
    std::vector<std::uint32_t> argb = forms::IconToArgb(MAINICON);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(argb.data()), CAIRO_FORMAT_ARGB32, forms::TIcon::kSize,
        forms::TIcon::kSize, forms::TIcon::kSize * 4);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
