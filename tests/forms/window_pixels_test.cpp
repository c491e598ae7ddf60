// SPDX-License-Identifier: MIT
// The window's pixels: the canvas converted to each TrueColor layout and made blocks of the
// desktop's scale, and the scale read from the X resources.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "forms/drawing/pixel_layout.hpp"
#include "forms/platform/x11/desktop_scale.hpp"

namespace forms {
namespace {

// Checks single pixel values first, then whole copies, so a failure can be placed: one shared set
// of layouts, each the red, green and blue masks and the bytes per pixel, goes through
// EncodePixel, IsSupported and CopyScaled. The two-byte copy takes its expected words from
// EncodePixel, so it proves placement and clipping while the Encode cases prove the values. Copies
// go into windows filled beforehand, which shows writes outside the part. The scale read from
// resource text is tested apart from the pixels.
constexpr PixelLayout kDepth15{0x7C00, 0x03E0, 0x001F, 2};
constexpr PixelLayout kDepth16{0xF800, 0x07E0, 0x001F, 2};
constexpr PixelLayout kDepth24{};
constexpr PixelLayout kDepth30{0x3FF00000, 0x000FFC00, 0x000003FF, 4};
constexpr PixelLayout kBgr24{0x000000FF, 0x0000FF00, 0x00FF0000, 4};

struct EncodeCase {
    const char* name;
    PixelLayout layout;
    std::uint32_t rgb;
    std::uint32_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EncodeCase; a failure then shows the case's name.
void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

class Encode : public ::testing::TestWithParam<EncodeCase> {};

// A narrower channel drops low bits: 0x64 in five bits is 0x64 >> 3 = 12. A wider one fills its
// new low bits from its own top bits: 0x64 in ten bits is 0x190 | 1 = 0x191, and 0xFF becomes
// 0x3FF, where a plain shift would stop at 0x3FC.
TEST_P(Encode, KeepsTheTopBitsOrRepeatsThemSoWhiteStaysWhite) {
    EXPECT_EQ(EncodePixel(GetParam().rgb, GetParam().layout), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Encode,
    ::testing::Values(EncodeCase{"24 bits pass unchanged", kDepth24, 0x123456, 0x123456},
                      EncodeCase{"blue first", kBgr24, 0x123456, 0x563412},
                      EncodeCase{"16 bits white", kDepth16, 0xFFFFFF, 0xFFFF},
                      EncodeCase{"16 bits window colour", kDepth16, 0xF0F0F0,
                                 (0xF0u >> 3) << 11 | (0xF0u >> 2) << 5 | 0xF0u >> 3},
                      EncodeCase{"15 bits olive", kDepth15, 0x646400,
                                 (0x64u >> 3) << 10 | (0x64u >> 3) << 5},
                      EncodeCase{"30 bits white", kDepth30, 0xFFFFFF, 0x3FFFFFFF},
                      EncodeCase{"30 bits olive", kDepth30, 0x646400,
                                 (0x64u << 2 | 0x64u >> 6) << 20 | (0x64u << 2 | 0x64u >> 6) << 10},
                      EncodeCase{"30 bits black", kDepth30, 0x000000, 0}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, and the names must stay
        // unique after the replacement: "blue first" becomes "blue_first".
        std::string name = info.param.name;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for a negative char other than EOF.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(PixelLayout, TakesTrueColorLayoutsOnlyInTwoOrFourBytes) {
    for (const PixelLayout& layout : {kDepth15, kDepth16, kDepth24, kDepth30, kBgr24})
        EXPECT_TRUE(IsSupported(layout));
    EXPECT_FALSE(IsSupported({0, 0, 0, 1}));                       // a palette
    EXPECT_FALSE(IsSupported({0xE0, 0x1C, 0x03, 1}));              // one byte a pixel
    EXPECT_FALSE(IsSupported({0x00FF0000, 0x0000FF00, 0xFF, 3}));  // packed in 3 bytes
    // Red has bits 20 to 23 and 12 to 15 with a gap between, so no single shift can place it.
    EXPECT_FALSE(IsSupported({0xF0F000, 0x0F00, 0x0F, 4}));        // a channel in two pieces
    EXPECT_FALSE(IsSupported({0xFF0000, 0xFF0000, 0xFF, 4}));      // channels that overlap
    EXPECT_FALSE(IsSupported({0x1F0000, 0x07E0, 0x1F, 2}));        // beyond the pixel
}

// A canvas of 3 x 2 pixels with a distinct colour each.
struct SmallCanvas {
    // Declared before the buffer, which takes its data pointer during initialisation.
    std::vector<std::uint32_t> pixels{0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
    PixelBuffer buffer{pixels.data(), 3, 2, 3};
};

TEST(CopyScaled, MakesEachCanvasPixelABlockOfTheScaleAtItsScaledPlace) {
    SmallCanvas canvas;
    constexpr int kScale = 3;
    // 0xDEAD is no canvas colour, so a pixel still holding it was not written.
    std::vector<std::uint32_t> window(9 * 6, 0xDEAD);
    // The part from (1, 0) goes to its place in the whole window: 3 pixels in.
    CopyScaled(canvas.buffer, {1, 0, 3, 2}, kScale, kDepth24,
               reinterpret_cast<std::byte*>(window.data() + kScale), 9 * 4);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x) {
            // The division comes first, to drop the remainder: window pixel (4, 3) reads canvas
            // index 3 / 3 * 3 + 4 / 3 = 4, the colour 0x0D0E0F.
            const std::uint32_t expected = x < kScale ? 0xDEAD : canvas.pixels[y / 3 * 3 + x / 3];
            EXPECT_EQ(window[y * 9 + x], expected) << "at " << x << ", " << y;
        }
    }
}

TEST(CopyScaled, ConvertsToTwoBytePixelsAndStaysInsideTheCanvas) {
    SmallCanvas canvas;
    std::vector<std::uint16_t> window(6 * 4 + 2, 0xBEEF);  // two words beyond the last row
    // Cut to the canvas: the part starts at (0, 0).
    CopyScaled(canvas.buffer, {-5, -5, 50, 50}, 2, kDepth16,
               reinterpret_cast<std::byte*>(window.data()), 6 * 2);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(window[y * 6 + x], EncodePixel(canvas.pixels[y / 2 * 3 + x / 2], kDepth16));
        }
    }
    // The 6 x 4 picture fills words 0 to 23, so these two catch a write past its end.
    EXPECT_EQ(window[24], 0xBEEF);
    EXPECT_EQ(window[25], 0xBEEF);
}

TEST(CopyScaled, CopiesRowsAsTheyAreAtScaleOneOnTheCanvasLayout) {
    SmallCanvas canvas;
    std::vector<std::uint32_t> band(4 * 2, 0);  // wider than the part, a row more
    CopyScaled(canvas.buffer, {1, 1, 3, 2}, 1, kDepth24, reinterpret_cast<std::byte*>(band.data()),
               4 * 4);
    // The part is one row of two pixels, canvas indexes 4 and 5; the rest of the band keeps its
    // zeros.
    EXPECT_EQ(band, (std::vector<std::uint32_t>{0x0D0E0F, 0x101112, 0, 0, 0, 0, 0, 0}));
}

struct ScaleCase {
    const char* resources;
    int expected;
};

TEST(ScaleFromResources, IsTheRoundedMultipleOf96DotsPerInchAndAtLeastOne) {
    for (const ScaleCase& c :
         {ScaleCase{nullptr, 1}, ScaleCase{"", 1}, ScaleCase{"Xcursor.size:\t24\n", 1},
          ScaleCase{"Xft.dpi:\t96\n", 1}, ScaleCase{"Xft.dpi:\t144\n", 2},
          ScaleCase{"Xft.dpi:\t143\n", 1}, ScaleCase{"Xft.dpi: 192\n", 2},
          ScaleCase{"Xft.antialias:\t1\nXft.dpi:\t288\nXft.hinting:\t1\n", 3},
          ScaleCase{"Xft.dpi:\t40\n", 1}, ScaleCase{"Xft.dpi:\tlarge\n", 1},
          ScaleCase{"*dpi:\t192\n", 2}, ScaleCase{"Xft.dpi:\t1e9\n", 8},
          ScaleCase{"Xft.dpi:\t-192\n", 1}, ScaleCase{"Xft.dpi:\t1e19\n", 8},
          ScaleCase{"Xft.dpi:\t9.3e20\n", 8}, ScaleCase{"Xft.dpi:\t-9.3e20\n", 1}}) {
        EXPECT_EQ(ScaleFromResources(c.resources), c.expected)
            << (c.resources != nullptr ? c.resources : "no resources");
    }
}

}  // namespace
}  // namespace forms
