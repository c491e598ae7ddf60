// SPDX-License-Identifier: MIT
#include "forms/drawing/rasterizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace forms {
namespace {

// Draws ellipses and rectangles into small pixel buffers and compares them, as text pictures, with
// expected ones or with rules that hold for many sizes. A Surface owns the pixels and lends the
// drawing functions a PixelBuffer view of them; Picture turns the result into rows of characters.
// The pen and brush values double as indexes into the characters Picture uses, and 0 is left for
// untouched pixels, so tests that read a picture draw with these two values only.
constexpr std::uint32_t kPen = 1;
constexpr std::uint32_t kBrush = 2;

// A small surface that reads back as rows of '#' (pen), 'o' (brush) and '.' (untouched).
class Surface {
  public:
    Surface(int width, int height)
        : pixels_(static_cast<std::size_t>(width * height)),
          buffer_{pixels_.data(), width, height, width} {}

    const PixelBuffer& Buffer() const { return buffer_; }
    // The returned vector is a temporary; passed as a span in a call, it lives until that call has
    // finished.
    std::vector<TRect> Whole() const { return {buffer_.Bounds()}; }

    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < buffer_.Height; ++y) {
            std::string row;
            // Pixel value 0 picks '.', 1 picks '#' and 2 picks 'o'; a larger value has no
            // character here.
            for (int x = 0; x < buffer_.Width; ++x) row += ".#o"[buffer_.Row(y)[x]];
            rows.push_back(row);
        }
        return rows;
    }

  private:
    // Must stay ahead of buffer_, whose initialiser takes the address of these pixels. The vector
    // is not resized afterwards, so that address stays valid. The elements start at 0, which reads
    // as untouched.
    std::vector<std::uint32_t> pixels_;
    PixelBuffer buffer_;
};

using Picture = std::vector<std::string>;

using Shape = TRect (*)(const PixelBuffer&, std::span<const TRect>, TRect, std::uint32_t,
                        std::uint32_t);

// The expected picture also sets the size of the surface, so it needs at least one row, and rows
// of equal length.
struct ShapeCase {
    const char* name;
    Shape draw;
    TRect box;
    Picture expected;
};

void PrintTo(const ShapeCase& shape, std::ostream* out) { *out << shape.name; }

class ShapeMask : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeMask, IsDrawnPixelExactly) {
    const ShapeCase& shape = GetParam();
    Surface surface(static_cast<int>(shape.expected[0].size()),
                    static_cast<int>(shape.expected.size()));
    shape.draw(surface.Buffer(), surface.Whole(), shape.box, kPen, kBrush);
    EXPECT_EQ(surface.Picture(), shape.expected);
}

// Right and bottom are exclusive: {0, 0, 4, 4} is four pixels wide, and {2, 0, 2, 3} is empty and
// draws nothing. Corners may come in either order, so {4, 4, 0, 0} gives the same picture as {0,
// 0, 4, 4}. In boxes too thin for an inside, the pen takes all the pixels. For the box that starts
// at (-2, -1), the left and top edges fall off the surface and are not moved to its border.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ShapeMask,
    ::testing::Values(
        ShapeCase{"EllipseCircle10",
                  DrawEllipse,
                  {0, 0, 10, 10},
                  {"...####...", "..#oooo#..", ".#oooooo#.", "#oooooooo#", "#oooooooo#",
                   "#oooooooo#", "#oooooooo#", ".#oooooo#.", "..#oooo#..", "...####..."}},
        ShapeCase{"EllipseHeadMark4", DrawEllipse, {0, 0, 4, 4}, {".##.", "#oo#", "#oo#", ".##."}},
        ShapeCase{"EllipseCircle3", DrawEllipse, {0, 0, 3, 3}, {".#.", "#o#", ".#."}},
        ShapeCase{"EllipseDot", DrawEllipse, {0, 0, 1, 1}, {"#"}},
        ShapeCase{"EllipseSquare2", DrawEllipse, {0, 0, 2, 2}, {"##", "##"}},
        ShapeCase{"EllipseLine", DrawEllipse, {0, 0, 5, 1}, {"#####"}},
        ShapeCase{"EllipseCornersGivenBackwards",
                  DrawEllipse,
                  {4, 4, 0, 0},
                  {".##.", "#oo#", "#oo#", ".##."}},
        ShapeCase{"EllipseEmptyBox", DrawEllipse, {2, 0, 2, 3}, {"....", "....", "...."}},
        ShapeCase{"EllipseOffsetInLargerSurface",
                  DrawEllipse,
                  {1, 1, 5, 5},
                  {"......", "..##..", ".#oo#.", ".#oo#.", "..##..", "......"}},
        ShapeCase{
            "RectangleBox5x4", DrawRectangle, {0, 0, 5, 4}, {"#####", "#ooo#", "#ooo#", "#####"}},
        ShapeCase{"RectangleBox2x2", DrawRectangle, {0, 0, 2, 2}, {"##", "##"}},
        ShapeCase{"RectangleDot", DrawRectangle, {0, 0, 1, 1}, {"#"}},
        ShapeCase{
            "RectangleCornersGivenBackwards", DrawRectangle, {3, 3, 0, 0}, {"###", "#o#", "###"}},
        ShapeCase{"RectangleEmptyBox", DrawRectangle, {0, 1, 3, 1}, {"...", "...", "..."}},
        ShapeCase{"RectanglePartlyOffTheSurface",
                  DrawRectangle,
                  {-2, -1, 3, 3},
                  {"oo#.", "oo#.", "###."}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever its size, an ellipse is symmetric, its rows are unbroken, it touches all four sides
// of its box, and its pen is exactly the pixels next to the outside.
TEST(EllipseShape, HoldsForEverySizeUpTo40) {
    for (int width = 1; width <= 40; ++width) {
        for (int height = 1; height <= 40; ++height) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            // Leaves a margin of one pixel around the box, so that the neighbour lookups below
            // stay within the picture and each drawn row ends in a '.'.
            Surface surface(width + 2, height + 2);
            DrawEllipse(surface.Buffer(), surface.Whole(), {1, 1, width + 1, height + 1}, kPen,
                        kBrush);
            const Picture picture = surface.Picture();
            const auto in = [&](int x, int y) { return picture[y][x] != '.'; };
            bool top = false, bottom = false, left = false, right = false;
            for (int y = 0; y < height + 2; ++y) {
                ASSERT_EQ(picture[y], std::string(picture[y].rbegin(), picture[y].rend()));
                // Rows 1 to height hold the shape, so row y mirrors row height + 1 - y; for height
                // 4, row 1 pairs with row 4.
                ASSERT_EQ(picture[y], picture[height + 1 - y]);
                const std::size_t first = picture[y].find_first_not_of('.');
                if (first != std::string::npos) {
                    // The row is symmetric, so it must end with as many dots as it starts with. In
                    // "..##.." the first drawn pixel is at 2 and the next dot at 6 - 2 = 4; a gap
                    // in the middle would put that dot earlier.
                    ASSERT_EQ(picture[y].find('.', first), picture[y].size() - first);
                }
                for (int x = 1; x <= width; ++x) {
                    if (!in(x, y)) continue;
                    // Only the four direct neighbours count. In the circle of size 10, pixel (2,
                    // 2) is brush although its diagonal neighbour (1, 1) lies outside.
                    const bool edge =
                        !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
                    ASSERT_EQ(picture[y][x], edge ? '#' : 'o') << "at " << x << "," << y;
                    top |= y == 1;
                    bottom |= y == height;
                    left |= x == 1;
                    right |= x == width;
                }
            }
            EXPECT_TRUE(top && bottom && left && right);
        }
    }
}

// Clipped drawing gives, inside the clip, exactly the pixels of the unclipped drawing, and leaves
// everything else alone.
TEST(Clipping, KeepsThePixelsInsideTheClipRectanglesOnly) {
    // The two rectangles leave column 9 free between them, and the second reaches below the 16
    // rows of the surface, so both the gap and the cut at the border are tested. The shape's box
    // runs off the surface on the left and right as well.
    const std::vector<TRect> clip = {{2, 3, 9, 6}, {10, 0, 14, 20}};
    const auto draw = [](auto shape, const PixelBuffer& buffer, std::span<const TRect> rects) {
        shape(buffer, rects, TRect{-3, 1, 17, 13}, kPen, kBrush);
    };
    for (Shape shape : {&DrawEllipse, &DrawRectangle}) {
        Surface whole(16, 16);
        Surface clipped(16, 16);
        draw(shape, whole.Buffer(), whole.Whole());
        draw(shape, clipped.Buffer(), clip);
        const Picture full = whole.Picture();
        const Picture cut = clipped.Picture();
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                bool inside = false;
                for (const TRect& rect : clip)
                    inside |= x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
                // Comparing with the unclipped picture shows that the clip only hides pixels; the
                // outline is not redrawn along the clip's edges.
                EXPECT_EQ(cut[y][x], inside ? full[y][x] : '.') << "at " << x << "," << y;
            }
        }
    }
}

TEST(Touched, IsTheVisiblePartOfTheBox) {
    Surface surface(20, 20);
    // The result is the box cut to the surface: 15 to 25 becomes 15 to 20, and -5 to 5 becomes 0
    // to 5. A box wholly outside gives the empty rectangle.
    EXPECT_EQ(DrawEllipse(surface.Buffer(), surface.Whole(), {15, -5, 25, 5}, kPen, kBrush),
              (TRect{15, 0, 20, 5}));
    EXPECT_EQ(DrawRectangle(surface.Buffer(), surface.Whole(), {30, 30, 40, 40}, kPen, kBrush),
              TRect{});
    EXPECT_EQ(FillRect(surface.Buffer(), surface.Whole(), {2, 2, 4, 5}, kPen), (TRect{2, 2, 4, 5}));
}

TEST(LargeEllipse, DrawsOnlyItsVisibleRowsWithoutOverflow) {
    Surface surface(8, 8);
    // The box is 2^31 wide and high, one more than a 32-bit int can hold, so sizes have to be
    // worked out in a wider type. The surface lies near the centre, far from the edge, and
    // therefore shows brush only.
    const int big = 1 << 30;
    DrawEllipse(surface.Buffer(), surface.Whole(), {-big, -big, big, big}, kPen, kBrush);
    // The parentheses select the vector constructor that takes a count, giving eight equal rows.
    EXPECT_EQ(surface.Picture(), Picture(8, "oooooooo"));
}

}  // namespace
}  // namespace forms
