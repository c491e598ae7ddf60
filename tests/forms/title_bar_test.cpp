// SPDX-License-Identifier: MIT
// The Wayland window's own title bar: what a press at each place on it does, and its looks at
// the whole scales, drawn in device pixels.
#include "forms/platform/wayland/title_bar.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace forms {
namespace {

constexpr int kWidth = 684;
constexpr std::uint32_t kActive = 0x000080;
constexpr std::uint32_t kInactive = 0x808080;
constexpr std::uint32_t kBoxEdge = 0x404040;
// The close box in canvas pixels, right and bottom exclusive.
constexpr TRect kCloseBox{kWidth - 20, 4, kWidth - 4, 18};

std::uint32_t At(const PixelBuffer& pixels, int x, int y) { return pixels.Row(y)[x]; }

TEST(TitleBar, ThePlaceOfAPressSaysWhatItDoes) {
    TitleBar bar("Vorta");
    bar.Resize(kWidth, 2);
    using enum TitleBar::Part;
    const struct {
        double x, y;
        TitleBar::Part part;
    } cases[] = {{10, 10, Caption},
                 {kCloseBox.Left - 0.5, 10, Caption},
                 {kCloseBox.Left, 10, CloseBox},
                 {kCloseBox.Right - 0.5, 17.5, CloseBox},
                 {kCloseBox.Right, 10, Caption},
                 {10, TitleBar::kHeight, None},
                 {-1, 10, None},
                 {kWidth, 10, None}};
    for (const auto& c : cases) EXPECT_EQ(bar.At(c.x, c.y), c.part) << c.x << ", " << c.y;
}

TEST(TitleBar, AtEachScaleTheBoxIsWholeBlocksAndTheCaptionIsDrawnOnTheStateColour) {
    for (int n = 1; n <= 3; ++n) {
        TitleBar bar("Vorta");
        bar.Resize(kWidth, n);
        for (const bool active : {true, false}) {
            bar.SetActive(active);
            const PixelBuffer& pixels = bar.Pixels();
            ASSERT_EQ(pixels.Width, kWidth * n);
            ASSERT_EQ(pixels.Height, TitleBar::kHeight * n);
            const std::uint32_t colour = active ? kActive : kInactive;
            int edge = 0;
            int glyphs = 0;
            for (int y = 0; y < pixels.Height; ++y) {
                for (int x = 0; x < pixels.Width; ++x) {
                    const int cx = x / n;
                    const int cy = y / n;
                    const bool inBox = cx >= kCloseBox.Left && cx < kCloseBox.Right &&
                                       cy >= kCloseBox.Top && cy < kCloseBox.Bottom;
                    const bool onOutline =
                        inBox && (cx == kCloseBox.Left || cx == kCloseBox.Right - 1 ||
                                  cy == kCloseBox.Top || cy == kCloseBox.Bottom - 1);
                    const std::uint32_t pixel = At(pixels, x, y);
                    if (onOutline) {
                        edge += pixel == kBoxEdge;
                    } else if (!inBox && cx < 60) {
                        glyphs += pixel != colour;
                    } else if (!inBox) {
                        ASSERT_EQ(pixel, colour) << "scale " << n << " at " << x << ", " << y;
                    }
                }
            }
            const int outline = 2 * (16 + 14) - 4;
            EXPECT_EQ(edge, outline * n * n) << "scale " << n;
            EXPECT_GT(glyphs, 20 * n * n) << "no caption at scale " << n;
        }
    }
}

TEST(TitleBar, TheCloseBoxLightsUpUnderThePointer) {
    TitleBar bar("Vorta");
    bar.Resize(kWidth, 1);
    const int faceX = kCloseBox.Left + 2;
    const int faceY = kCloseBox.Top + 2;
    const std::uint32_t unlit = At(bar.Pixels(), faceX, faceY);
    EXPECT_TRUE(bar.SetCloseLit(true));
    EXPECT_FALSE(bar.SetCloseLit(true));
    EXPECT_NE(At(bar.Pixels(), faceX, faceY), unlit);
    EXPECT_TRUE(bar.SetCloseLit(false));
    EXPECT_EQ(At(bar.Pixels(), faceX, faceY), unlit);
}

}  // namespace
}  // namespace forms
