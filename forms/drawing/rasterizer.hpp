// SPDX-License-Identifier: MIT
// The toolkit's 1-pixel-pen shapes, drawn pixel-exactly into a 32-bit surface: the pen on the
// shape's outermost pixels, the brush inside, no anti-aliasing, clipped to a set of rectangles.
#pragma once

#include <cstdint>
#include <span>

#include "forms/core/rect.hpp"
#include "forms/drawing/pixel_buffer.hpp"

namespace forms {

// Each call returns the part of the surface it may have changed. `clip` must lie inside `buffer`.
TRect FillRect(const PixelBuffer& buffer, std::span<const TRect> clip, TRect rect,
               std::uint32_t pixel);

// The ellipse inscribed in the box from (x1, y1) to (x2, y2), right and bottom edges exclusive.
TRect DrawEllipse(const PixelBuffer& buffer, std::span<const TRect> clip, TRect box,
                  std::uint32_t pen, std::uint32_t brush);

// The border pixels of [x1, x2 - 1] x [y1, y2 - 1] in the pen, the inside in the brush.
TRect DrawRectangle(const PixelBuffer& buffer, std::span<const TRect> clip, TRect box,
                    std::uint32_t pen, std::uint32_t brush);

}  // namespace forms
