// SPDX-License-Identifier: MIT
// A canvas over a surface in memory, readable pixel by pixel: what the window shows, kept where
// drawing is cheap; a desktop's window system copies it to the screen, and tests read it.
#pragma once

#include <cstdint>
#include <vector>

#include "forms/drawing/raster_canvas.hpp"

namespace forms {

class MemoryCanvas final : public RasterCanvas {
  public:
    // A fresh surface of this size, black as a new window surface.
    void Resize(int width, int height);
    int Width() const { return Buffer().Width; }
    int Height() const { return Buffer().Height; }
    // The explicit colour at (x, y).
    TColor Pixel(int x, int y) const;

  private:
    std::vector<std::uint32_t> pixels_;
};

}  // namespace forms
