// SPDX-License-Identifier: MIT
#include "forms/drawing/pixel_layout.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace forms {

namespace {

// Turns canvas words into window pixels by moving each 8-bit channel under its mask. CopyScaled
// cuts the rectangle to the canvas, then either copies rows unchanged or picks a word type by
// BytesPerPixel and has CopyWords translate through an Encoder's tables. EncodePixel does the same
// sum for a single pixel, through the same EncodeChannel, so both give equal results. The masks
// should have passed IsSupported beforehand, as the shifts rely on its limits.
constexpr PixelLayout kCanvasLayout{};

// Shifts the mask down to bit 0, where an unbroken run plus one shares no bit with itself: 0x07E0
// becomes 0x3F, and 0x3F & 0x40 is 0, while 0x0500 becomes 5, and 5 & 6 leaves 4.
bool IsContiguous(std::uint32_t mask) {
    // Zero has 32 trailing zeros, and shifting a 32-bit word by 32 is undefined.
    if (mask == 0) return false;
    const std::uint32_t low = mask >> std::countr_zero(mask);
    // Beyond 16 bits, EncodeChannel's shift by 16 - bits would be negative.
    return (low & (low + 1)) == 0 && std::popcount(mask) <= 16;
}

std::uint32_t EncodeChannel(std::uint32_t value, std::uint32_t mask) {
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    // With 5 bits 0xFF becomes 0x1F; with 10 bits 0x80 becomes 0x200 | 0x2, and 0xFF fills all
    // ten.
    const std::uint32_t scaled =
        bits <= 8 ? value >> (8 - bits) : value << (bits - 8) | value >> (16 - bits);
    return scaled << shift & mask;
}

// Every channel value's bits in the layout, worked out once for a whole copy.
class Encoder {
  public:
    // For the canvas's own layout the tables stay zero, so the call operator must test same_
    // before reading them.
    explicit Encoder(const PixelLayout& layout) : same_(layout == kCanvasLayout) {
        if (same_) return;
        for (std::uint32_t value = 0; value < 256; ++value) {
            red_[value] = EncodeChannel(value, layout.RedMask);
            green_[value] = EncodeChannel(value, layout.GreenMask);
            blue_[value] = EncodeChannel(value, layout.BlueMask);
        }
    }

    std::uint32_t operator()(std::uint32_t rgb) const {
        if (same_) return rgb;
        return red_[rgb >> 16 & 0xFF] | green_[rgb >> 8 & 0xFF] | blue_[rgb & 0xFF];
    }

  private:
    bool same_;
    std::array<std::uint32_t, 256> red_{};
    std::array<std::uint32_t, 256> green_{};
    std::array<std::uint32_t, 256> blue_{};
};

template <class Word>
void CopyWords(const PixelBuffer& canvas, const TRect& rect, int scale, const PixelLayout& layout,
               std::byte* target, std::size_t targetStride) {
    const Encoder encode(layout);
    const std::size_t blockRow = static_cast<std::size_t>(rect.Right - rect.Left) * scale;
    for (int y = rect.Top; y < rect.Bottom; ++y) {
        // Counted in bytes before the cast, since the stride is in bytes: at scale 2, the third
        // canvas row starts 4 strides down.
        std::byte* first = target + static_cast<std::size_t>(y - rect.Top) * scale * targetStride;
        Word* out = reinterpret_cast<Word*>(first);
        const std::uint32_t* in = canvas.Row(y);
        for (int x = rect.Left; x < rect.Right; ++x) {
            const Word pixel = static_cast<Word>(encode(in[x]));
            for (int i = 0; i < scale; ++i) *out++ = pixel;
        }
        // The other rows of the blocks are the same as the first.
        for (int i = 1; i < scale; ++i)
            std::memcpy(first + i * targetStride, first, blockRow * sizeof(Word));
    }
}

}  // namespace

bool IsSupported(const PixelLayout& layout) {
    if (layout.BytesPerPixel != 2 && layout.BytesPerPixel != 4) return false;
    // Needs 64 bits: for 4 bytes the limit is 2^32, which a 32-bit word cannot hold.
    const std::uint64_t limit = std::uint64_t{1} << (8 * layout.BytesPerPixel);
    for (std::uint32_t mask : {layout.RedMask, layout.GreenMask, layout.BlueMask}) {
        if (!IsContiguous(mask) || mask >= limit) return false;
    }
    // Channels are joined with OR, so a shared bit would mix two colours.
    return (layout.RedMask & layout.GreenMask) == 0 && (layout.RedMask & layout.BlueMask) == 0 &&
           (layout.GreenMask & layout.BlueMask) == 0;
}

std::uint32_t EncodePixel(std::uint32_t rgb, const PixelLayout& layout) {
    return EncodeChannel(rgb >> 16 & 0xFF, layout.RedMask) |
           EncodeChannel(rgb >> 8 & 0xFF, layout.GreenMask) |
           EncodeChannel(rgb & 0xFF, layout.BlueMask);
}

void CopyScaled(const PixelBuffer& canvas, const TRect& rect, int scale, const PixelLayout& layout,
                std::byte* target, std::size_t targetStride) {
    const TRect part = Intersection(rect, canvas.Bounds());
    if (part.IsEmpty()) return;
    // Equal layouts also have equal BytesPerPixel, hence the 4 bytes per pixel below.
    if (scale == 1 && layout == kCanvasLayout) {
        // The common desktop: rows are copied as they are.
        const std::size_t row = static_cast<std::size_t>(part.Right - part.Left) * 4;
        for (int y = part.Top; y < part.Bottom; ++y) {
            std::memcpy(target + static_cast<std::size_t>(y - part.Top) * targetStride,
                        canvas.Row(y) + part.Left, row);
        }
        return;
    }
    if (layout.BytesPerPixel == 2)
        CopyWords<std::uint16_t>(canvas, part, scale, layout, target, targetStride);
    else
        CopyWords<std::uint32_t>(canvas, part, scale, layout, target, targetStride);
}

}  // namespace forms
