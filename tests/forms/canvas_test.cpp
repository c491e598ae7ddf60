// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>

#include "forms/drawing/memory_canvas.hpp"
#include "forms/toolkit/random.hpp"

namespace forms {
namespace {

// Draws on an in-memory canvas and checks the resulting pixels, the clip and the damage list.
// SetUp floods the canvas with magenta, a colour the tests don't draw with, so Changed can find
// what was touched by looking for pixels of another colour. TakeDamage both returns and clears the
// list, so each call tells only what was drawn since the one before.
constexpr TColor kMagenta = RGB(255, 0, 255);

class Canvas : public ::testing::Test {
  protected:
    void SetUp() override {
        canvas.Resize(200, 40);
        const TRect whole = canvas.Buffer().Bounds();
        canvas.Fill({&whole, 1}, kMagenta);
        // Drops the damage of the fill itself, which would otherwise cover the whole canvas in the
        // tests that compare damage.
        canvas.TakeDamage();
    }

    // The rectangle holding every pixel that is no longer magenta.
    TRect Changed() const {
        // Starts empty and grows by one-pixel rectangles; Union has to ignore the empty start, or
        // the result would reach back to (0, 0). With nothing drawn it stays empty.
        TRect changed;
        for (int y = 0; y < canvas.Height(); ++y) {
            for (int x = 0; x < canvas.Width(); ++x) {
                if (canvas.Pixel(x, y) != kMagenta) changed = Union(changed, {x, y, x + 1, y + 1});
            }
        }
        return changed;
    }

    MemoryCanvas canvas;
};

TEST_F(Canvas, ResolvesSystemColoursWhenDrawing) {
    canvas.Brush.Color = clBtnFace;
    canvas.Pen.Color = clWindowText;
    canvas.Rectangle(0, 0, 3, 3);
    EXPECT_EQ(canvas.Pixel(1, 1), RGB(240, 240, 240));
    EXPECT_EQ(canvas.Pixel(0, 0), RGB(0, 0, 0));
    canvas.Pen.Color = RGB(100, 100, 0);
    // A plain number is a colour with red in the lowest byte: 20000 = 78 * 256 + 32, so red is 32
    // and green 78.
    canvas.Brush.Color = 20000;
    canvas.Ellipse(10, 0, 20, 10);
    EXPECT_EQ(canvas.Pixel(10, 5), RGB(100, 100, 0));
    EXPECT_EQ(canvas.Pixel(15, 5), RGB(32, 78, 0));
}

TEST_F(Canvas, TextStandsInAnOpaqueCellOfTheBrushColour) {
    canvas.Brush.Color = RGB(32, 78, 0);
    canvas.TextOut(7, 5, "длинна=3");
    // The bounds of the changed pixels equal the cell only because its background is painted as
    // well, not just the letters.
    const TRect cell = Changed();
    EXPECT_EQ(cell.Left, 7);
    EXPECT_EQ(cell.Top, 5);
    // An 11-pixel character height, with the leading above and the descent below it.
    EXPECT_EQ(cell.Bottom - cell.Top, 13);
    EXPECT_GT(cell.Right - cell.Left, 30);
    int ink = 0;
    for (int y = cell.Top; y < cell.Bottom; ++y) {
        for (int x = cell.Left; x < cell.Right; ++x) {
            const TColor pixel = canvas.Pixel(x, y);
            if (pixel != RGB(32, 78, 0)) ++ink;
        }
    }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(canvas.TakeDamage(), std::vector<TRect>{cell});
}

TEST_F(Canvas, WiderTextHasAWiderCell) {
    canvas.Brush.Color = clBtnFace;
    canvas.TextOut(0, 0, "x=1");
    const int narrow = Changed().Right;
    // Drawn over the first text from the same corner, so the right end moves only if this cell is
    // wider.
    canvas.TextOut(0, 0, "x=100  y=100   ");
    EXPECT_GT(Changed().Right, narrow + 20);
}

TEST_F(Canvas, DrawsOnlyInsideItsClip) {
    const TRect clip{0, 0, 12, 40};
    canvas.ClipTo({&clip, 1});
    canvas.Brush.Color = clBtnFace;
    canvas.TextOut(5, 5, "длинна трупа=3");
    // Spans 8 to 18, so the clip cuts it at 12; the same call after Unclip reaches 18.
    canvas.Ellipse(8, 20, 18, 30);
    EXPECT_EQ(Changed().Right, 12);
    EXPECT_EQ(Changed().Left, 5);
    canvas.Unclip();
    canvas.Ellipse(8, 20, 18, 30);
    EXPECT_EQ(Changed().Right, 18);
}

TEST_F(Canvas, ReportsWhatWasDrawnOnceAsDamage) {
    canvas.Ellipse(0, 0, 10, 10);
    canvas.Ellipse(10, 0, 20, 10);
    canvas.Ellipse(100, 20, 110, 30);
    const std::vector<TRect> damage = canvas.TakeDamage();
    // The first two boxes share the side x = 10 and have equal height, so they join without
    // covering extra pixels; the third lies apart and stays separate.
    EXPECT_EQ(damage, (std::vector<TRect>{{0, 0, 20, 10}, {100, 20, 110, 30}}));
    EXPECT_TRUE(canvas.TakeDamage().empty());
}

TEST_F(Canvas, DamageCoversEveryChangedPixelInAFewRectangles) {
    TRandom random(7);
    for (int n = 0; n < 500; ++n) {
        // Gives -10 to 209 across a canvas 200 wide, so some ellipses lie partly or wholly
        // outside; the fixed seed repeats the same ones on each run.
        const int x = static_cast<int>(random.Next(220)) - 10;
        const int y = static_cast<int>(random.Next(60)) - 10;
        canvas.Brush.Color = RGB(0, 0, static_cast<int>(random.Next(200)));
        canvas.Ellipse(x, y, x + 10, y + 10);
    }
    const std::vector<TRect> damage = canvas.TakeDamage();
    // With 500 ellipses and a capped list, rectangles must be merged; the loop below checks that
    // merging loses no changed pixel.
    EXPECT_LE(damage.size(), Damage::kMaxRects);
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            if (canvas.Pixel(x, y) == kMagenta) continue;
            const bool covered = std::any_of(damage.begin(), damage.end(), [&](const TRect& rect) {
                return rect.Contains({x, y, x + 1, y + 1});
            });
            ASSERT_TRUE(covered) << "at " << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace forms
