// SPDX-License-Identifier: MIT
// Pixels as a TrueColor window holds them (15, 16, 24 or 30 bits in 2 or 4 bytes), and the copy
// that takes the canvas's 0x00RRGGBB words there, each canvas pixel shown as a block of
// scale x scale window pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "forms/drawing/pixel_buffer.hpp"

namespace forms {

struct PixelLayout {
    std::uint32_t RedMask = 0x00FF0000;
    std::uint32_t GreenMask = 0x0000FF00;
    std::uint32_t BlueMask = 0x000000FF;
    int BytesPerPixel = 4;  // 2 or 4

    friend bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

// Whether the copy can write this layout: contiguous channel masks of at most 16 bits that fit
// in the pixel.
bool IsSupported(const PixelLayout& layout);

// The window pixel for a 0x00RRGGBB word: each channel cut to its width, or widened by repeating
// its top bits, so that white stays white at every depth.
std::uint32_t EncodePixel(std::uint32_t rgb, const PixelLayout& layout);

// Writes the part `rect` of `canvas` (cut to the canvas) as blocks of `scale` x `scale` pixels
// into `target`, whose rows are `targetStride` bytes apart and whose first pixel is the top left
// of the block of the rectangle's top left pixel.
void CopyScaled(const PixelBuffer& canvas, const TRect& rect, int scale, const PixelLayout& layout,
                std::byte* target, std::size_t targetStride);

}  // namespace forms
