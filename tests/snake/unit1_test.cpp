// SPDX-License-Identifier: MIT
#include "snake/Unit1.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "forms/platform/headless_window_system.hpp"
#include "forms/toolkit/application.hpp"
#include "forms/toolkit/random.hpp"
#include "forms/toolkit/virtual_keys.hpp"
#include "snake/main_icon.hpp"

namespace {

using forms::Millis;
using forms::RGB;
using forms::TColor;
using forms::TRect;

// Has to equal the interval of Timer1, which the first test pins at 80, because RunTicks turns
// tick counts into times with it.
constexpr Millis kTick = 80;
constexpr TColor kBtnFace = RGB(240, 240, 240);
constexpr TColor kOlive = RGB(100, 100, 0);
// The fixed colour values of segments 1 to 3 as the form sets them; pixels read from the canvas
// are compared with them directly. The later segments get random colours, so tests read those from
// Segments.
constexpr TColor kHead = 3;
constexpr TColor kNeck = 999;
constexpr TColor kTail = 20000;

// The game as it starts: fresh globals, the window created on a desktop in memory, nothing run.
class Game : public ::testing::Test {
  protected:
    // The game's globals outlive a test, so they are cleared here, before CreateForm sets up the
    // new game in them. Clearing them afterwards would wipe the starting length, direction and
    // positions. The desktop and the application are members and so already exist when this body
    // runs.
    Game() {
        std::memset(Segments, 0, sizeof Segments);
        std::memset(Trail, 0, sizeof Trail);
        SnakeLength = DirX = DirY = FoodX = FoodY = 0;
        Form1 = nullptr;
        application.CreateForm(Form1);
    }

    // The time is absolute, counted from the start of the game. A failed assertion leaves only
    // this helper; the test that called it runs on.
    void RunTo(Millis time) { ASSERT_TRUE(application.RunUntil(time)); }
    // The count is a total since the start, not an addition: RunTicks(49) followed by RunTicks(50)
    // plays one more tick, the one at 4000 ms.
    void RunTicks(int ticks) { RunTo(ticks * kTick); }
    // Only queues the key for that absolute time. It takes effect once a later RunTo or RunTicks
    // reaches it.
    void Press(Millis time, std::uint16_t key) { desktop.At(time, forms::KeyDownEvent{key, 0}); }

    TColor At(int x, int y) { return desktop.Canvas().Pixel(x, y); }

    // The pixels of a region as rows of characters, each colour named by `names`, others '?'.
    std::vector<std::string> Picture(TRect region, const std::map<TColor, char>& names) {
        // Right and Bottom are exclusive: the region {95, 95, 115, 105} gives 10 rows of 20
        // characters.
        std::vector<std::string> rows;
        for (int y = region.Top; y < region.Bottom; ++y) {
            std::string row;
            for (int x = region.Left; x < region.Right; ++x) {
                const auto name = names.find(At(x, y));
                row += name == names.end() ? '?' : name->second;
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The window shows `text` as TextOut writes it at (x, y) on `background`: every pixel of its
    // cell is the same as on a canvas that shows nothing else.
    void ExpectText(int x, int y, const std::string& text, TColor background) {
        // The reference canvas has the window's size, so a text that runs past the right edge is
        // cut at the same column on both.
        forms::MemoryCanvas reference;
        reference.Resize(desktop.Canvas().Width(), desktop.Canvas().Height());
        // Marks the pixels the text did not touch, so neither the background nor the text may have
        // this colour.
        const TColor unused = RGB(255, 0, 255);
        const TRect whole = reference.Buffer().Bounds();
        reference.Fill({&whole, 1}, unused);
        reference.Brush.Color = background;
        reference.TextOut(x, y, text);
        int cell = 0;
        for (int py = 0; py < reference.Height(); ++py) {
            for (int px = 0; px < reference.Width(); ++px) {
                if (reference.Pixel(px, py) == unused) continue;
                ++cell;
                ASSERT_EQ(At(px, py), reference.Pixel(px, py)) << text << " at " << px << "," << py;
            }
        }
        // Guards against an empty comparison: had TextOut drawn nothing on the reference canvas,
        // the loop would have skipped every pixel and passed.
        EXPECT_GT(cell, 13 * 10) << text;
    }

    // Declared before the application, which is built on a reference to it and has to be destroyed
    // first.
    forms::HeadlessWindowSystem desktop;
    // The window class name expected below, "snake", is the last part of this path.
    forms::TApplication application{desktop, "/usr/games/snake"};
};

TEST_F(Game, StartsWithThreeStackedSegmentsHeadingRightInACutWindow) {
    EXPECT_EQ(SnakeLength, 3);
    EXPECT_EQ(DirX, 10);
    EXPECT_EQ(DirY, 0);
    EXPECT_EQ(FoodX, 0);
    EXPECT_EQ(FoodY, 0);
    EXPECT_EQ(Segments[1].Color, 3);
    EXPECT_EQ(Segments[2].Color, 999);
    EXPECT_EQ(Segments[3].Color, 20000);
    // Segments count from 1, and the places up to 599 are filled at the start although the length
    // is 3. Growth relies on this: new segments join from the start cell.
    for (int k = 1; k <= 599; ++k) {
        ASSERT_EQ(Segments[k].X, 100);
        ASSERT_EQ(Segments[k].Y, 100);
        ASSERT_EQ(Trail[k].X, 100);
        ASSERT_EQ(Trail[k].Y, 100);
        ASSERT_EQ(Trail[k].Color, 0);
        // Checks the three colour bytes one at a time, each at most 254. With the top byte zero as
        // well, the value is a plain RGB colour.
        for (int shift : {0, 8, 16}) ASSERT_LE(Segments[k].Color >> shift & 0xFF, 254);
        ASSERT_EQ(Segments[k].Color >> 24, 0);
    }
    // Element 0 still holds the zero from the fixture, so the setup leaves it alone.
    EXPECT_EQ(Segments[0].X, 0);
    // 688 x 474 as designed, 694 x 499 with the frame, cut to multiples of 5.
    EXPECT_EQ(int(Form1->Width), 690);
    EXPECT_EQ(int(Form1->Height), 495);
    // The frame takes 694 - 688 = 6 pixels of width and 499 - 474 = 25 of height, so the cut
    // window leaves 690 - 6 = 684 by 495 - 25 = 470 for drawing.
    EXPECT_EQ(desktop.Canvas().Width(), 684);
    EXPECT_EQ(desktop.Canvas().Height(), 470);
    const forms::WindowSettings& window = desktop.Settings();
    EXPECT_EQ(window.Caption, "Vorta");
    EXPECT_EQ(window.ClassName, "snake");
    EXPECT_EQ(window.Left, 178);
    EXPECT_EQ(window.Top, 132);
    EXPECT_EQ(window.Icon, &MAINICON);
    EXPECT_TRUE(Form1->Timer1->Enabled);
    EXPECT_EQ(unsigned(Form1->Timer1->Interval), 80u);
    EXPECT_EQ(unsigned(Form1->Timer3->Interval), 5000u);
}

TEST_F(Game, EachStartGivesTheLaterSegmentsOtherColours) {
    std::vector<std::int32_t> first;
    for (const TSegment& segment : Segments) first.push_back(segment.Color);
    // Runs the setup a second time on the same form, so its random colours come from later draws.
    // One differing colour is enough to pass, while segment 3 has to keep its fixed one.
    Form1->FormCreate(Form1);
    std::vector<std::int32_t> second;
    for (const TSegment& segment : Segments) second.push_back(segment.Color);
    EXPECT_EQ(second[3], 20000);
    EXPECT_NE(first, second);
}

TEST_F(Game, FirstPaintShowsTheOliveFieldFrameOnTheWindowColour) {
    // Time 0 brings the first paint but no tick, since the first tick is due at 80 ms.
    RunTo(0);
    for (int y = 5; y <= 459; ++y) {
        ASSERT_EQ(At(5, y), kOlive) << y;
        ASSERT_EQ(At(589, y), kOlive) << y;
        ASSERT_EQ(At(4, y), kBtnFace) << y;
        ASSERT_EQ(At(590, y), kBtnFace) << y;
        // The top and bottom rows are the frame itself, so the pixels just inside its sides are
        // olive there.
        if (y == 5 || y == 459) continue;
        ASSERT_EQ(At(6, y), kBtnFace) << y;
        ASSERT_EQ(At(588, y), kBtnFace) << y;
    }
    for (int x = 5; x <= 589; ++x) {
        ASSERT_EQ(At(x, 5), kOlive) << x;
        ASSERT_EQ(At(x, 459), kOlive) << x;
        ASSERT_EQ(At(x, 460), kBtnFace) << x;
    }
    EXPECT_EQ(At(100, 100), kBtnFace);  // the snake comes with the first tick
    EXPECT_EQ(At(683, 469), kBtnFace);
}

TEST_F(Game, TheStartSegmentsUnfoldOnePerTick) {
    // One row for each tick, one pair for each segment from the head on. The three start on the
    // same cell and each takes the place of the one before it, so one more leaves (100, 100) with
    // each tick.
    const std::vector<std::vector<std::pair<int, int>>> expected = {
        {{110, 100}, {100, 100}, {100, 100}},
        {{120, 100}, {110, 100}, {100, 100}},
        {{130, 100}, {120, 100}, {110, 100}},
    };
    for (std::size_t tick = 0; tick < expected.size(); ++tick) {
        RunTicks(static_cast<int>(tick) + 1);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(std::make_pair(Segments[k].X, Segments[k].Y), expected[tick][k - 1])
                << "segment " << k << " after tick " << tick + 1;
        }
        EXPECT_EQ(Segments[4].X, 100);
    }
}

TEST_F(Game, TheFirstTickDrawsTheCirclesAndTheHeadMark) {
    RunTicks(1);
    // Segment 2 over segment 3 at (100, 100), the head at (110, 100) with its 4 x 4 mark in the
    // tail's colour.
    EXPECT_EQ(
        Picture({95, 95, 115, 105}, {{kBtnFace, '.'}, {kNeck, 'N'}, {kHead, 'H'}, {kTail, 'T'}}),
        (std::vector<std::string>{
            "...NNNN......HHHH...",
            "..NNNNNN....HHHHHH..",
            ".NNNNNNNN..HHHHHHHH.",
            "NNNNNNNNNNHHHHTTHHHH",
            "NNNNNNNNNNHHHTTTTHHH",
            "NNNNNNNNNNHHHTTTTHHH",
            "NNNNNNNNNNHHHHTTHHHH",
            ".NNNNNNNN..HHHHHHHH.",
            "..NNNNNN....HHHHHH..",
            "...NNNN......HHHH...",
        }));
    ExpectText(590, 50, "длинна=3", kTail);
    // The blanks at the end count: they are part of the cell that is compared, in the background
    // colour.
    ExpectText(590, 70, "x=110  y=100   ", kTail);
}

TEST_F(Game, WithNoKeyTheSnakeDiesOnTick50ShowingItsFinalLength) {
    RunTicks(49);
    EXPECT_TRUE(Form1->Timer1->Enabled);
    // 100 + 49 * 10 = 590 is the last column on which the snake lives; the next step to 600 kills
    // it.
    EXPECT_EQ(Segments[1].X, 590);
    RunTicks(50);
    EXPECT_FALSE(Form1->Timer1->Enabled);
    EXPECT_EQ(Segments[1].X, 600);
    EXPECT_EQ(SnakeLength, 3);
    ExpectText(590, 70, "длинна трупа=3", kTail);
    // The head is drawn where it died, outside the field.
    EXPECT_EQ(At(600, 96), kHead);
    // Stops one millisecond before the first food is due. The head has not moved since tick 50, as
    // the timer is off.
    RunTo(4999);
    EXPECT_EQ(Segments[1].X, 600);
}

// The direction before the key, the key, and the direction expected after it.
struct SteeringCase {
    int dirX, dirY;
    std::uint16_t key;
    int expectedX, expectedY;
};

// GoogleTest finds this overload by the parameter's type and prints it for a failing case instead
// of the raw bytes.
void PrintTo(const SteeringCase& c, std::ostream* out) {
    *out << "(" << c.dirX << "," << c.dirY << ") key " << c.key;
}

class Steering : public Game, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(Steering, TurnsButNeverStraightBack) {
    const SteeringCase& c = GetParam();
    // The direction is set by hand and the key comes at 10 ms, before the first tick, so nothing
    // but the key handling can change it.
    DirX = c.dirX;
    DirY = c.dirY;
    Press(10, c.key);
    RunTo(10);
    EXPECT_EQ(DirX, c.expectedX);
    EXPECT_EQ(DirY, c.expectedY);
}

using forms::VK_DOWN;
using forms::VK_LEFT;
using forms::VK_RIGHT;
using forms::VK_UP;

// Each direction gets five cases: the same way, straight back, the two sides, and a key that is no
// arrow.
INSTANTIATE_TEST_SUITE_P(
    Directions, Steering,
    ::testing::Values(
        // Moving right.
        SteeringCase{10, 0, VK_RIGHT, 10, 0}, SteeringCase{10, 0, VK_LEFT, 10, 0},
        SteeringCase{10, 0, VK_UP, 0, -10}, SteeringCase{10, 0, VK_DOWN, 0, 10},
        SteeringCase{10, 0, 'A', 10, 0},
        // Moving left.
        SteeringCase{-10, 0, VK_LEFT, -10, 0}, SteeringCase{-10, 0, VK_RIGHT, -10, 0},
        SteeringCase{-10, 0, VK_UP, 0, -10}, SteeringCase{-10, 0, VK_DOWN, 0, 10},
        SteeringCase{-10, 0, forms::VK_SPACE, -10, 0},
        // Moving up.
        SteeringCase{0, -10, VK_UP, 0, -10}, SteeringCase{0, -10, VK_DOWN, 0, -10},
        SteeringCase{0, -10, VK_LEFT, -10, 0}, SteeringCase{0, -10, VK_RIGHT, 10, 0},
        SteeringCase{0, -10, forms::VK_RETURN, 0, -10},
        // Moving down.
        SteeringCase{0, 10, VK_DOWN, 0, 10}, SteeringCase{0, 10, VK_UP, 0, 10},
        SteeringCase{0, 10, VK_LEFT, -10, 0}, SteeringCase{0, 10, VK_RIGHT, 10, 0},
        SteeringCase{0, 10, forms::VK_NUMPAD0 + 8, 0, 10}));

TEST_F(Game, TwoTurnsBetweenTicksReverseTheSnakeIntoItsBody) {
    RunTicks(3);
    // Both keys fall between tick 3 at 240 ms and tick 4 at 320 ms. Each is checked against the
    // direction set by the key before, not the last step taken, so right to up and up to left are
    // both allowed.
    Press(3 * kTick + 10, VK_UP);
    Press(3 * kTick + 20, VK_LEFT);
    RunTo(3 * kTick + 30);
    EXPECT_EQ(DirX, -10);
    RunTicks(4);
    EXPECT_FALSE(Form1->Timer1->Enabled);
    // After tick 3 the segments are at 130, 120 and 110. Tick 4 moves the head back to 120, just
    // where segment 3 arrives.
    EXPECT_EQ(Segments[1].X, Segments[3].X);
    // Keys still turn the dead snake, with nothing to see.
    Press(5 * kTick, VK_DOWN);
    RunTicks(6);
    EXPECT_EQ(DirY, 10);
    EXPECT_EQ(Segments[1].X, 120);
}

// A seed whose first draws put the food at the given cell of the cut window.
std::uint64_t SeedPlacingFoodAt(int x, int y) {
    // Repeats the game's two draws, x before y, with the limits that follow from the cut window of
    // 690 by 495. Rounding down gives whole tens, so the cell asked for must be on tens too, or
    // the search does not end.
    for (std::uint64_t seed = 0;; ++seed) {
        forms::TRandom probe(seed);
        const int foodX = static_cast<int>(probe.Next(690 - 110)) / 10 * 10;
        const int foodY = static_cast<int>(probe.Next(495 - 40)) / 10 * 10;
        if (foodX == x && foodY == y) return seed;
    }
}

TEST_F(Game, TheFirstFoodComesAtFiveSecondsInThePenAndBrushOfTheLastTick) {
    Press(0, VK_DOWN);  // the snake dies at the bottom on tick 37, long before
    RunTo(4999);
    EXPECT_EQ(FoodX, 0);
    EXPECT_EQ(FoodY, 0);
    // Seeded only now, one millisecond before the food is due, so that its two draws are the first
    // ones after the seed. Setting up the form has drawn random numbers of its own.
    forms::RandSeed(SeedPlacingFoodAt(300, 200));
    RunTo(5000);
    EXPECT_EQ(FoodX, 300);
    EXPECT_EQ(FoodY, 200);
    // The region leaves one pixel round the food's ten by ten square, which runs from 295 to 304
    // and from 195 to 204, so a square too large or shifted shows up.
    EXPECT_EQ(Picture({294, 194, 306, 206}, {{kBtnFace, '.'}, {kTail, 'T'}}),
              (std::vector<std::string>{
                  "............",
                  ".TTTTTTTTTT.",
                  ".TTTTTTTTTT.",
                  ".TTTTTTTTTT.",
                  ".TTTTTTTTTT.",
                  ".TTTTTTTTTT.",
                  ".TTTTTTTTTT.",
                  ".TTTTTTTTTT.",
                  ".TTTTTTTTTT.",
                  ".TTTTTTTTTT.",
                  ".TTTTTTTTTT.",
                  "............",
              }));
    ExpectText(590, 170, "x=300  y=200  ", kTail);
}

TEST_F(Game, FoodPlacedOnTheSnakeGoesToColumnFiveAcrossTheFrame) {
    Press(0, VK_DOWN);
    RunTo(4999);
    ASSERT_EQ(Segments[3].Y, 450);  // the dead snake lies from (100, 450) to (100, 470)
    forms::RandSeed(SeedPlacingFoodAt(100, 450));
    RunTo(5000);
    // Only the column changes; the row stays as drawn.
    EXPECT_EQ(FoodX, 5);
    EXPECT_EQ(FoodY, 450);
    // The square round column 5 covers columns 0 to 9, so the frame's olive line at column 5 is
    // painted over in these rows.
    for (int y = 445; y < 455; ++y) {
        for (int x = 0; x < 10; ++x) ASSERT_EQ(At(x, y), kTail) << x << "," << y;
    }
    ExpectText(590, 170, "x=5  y=450  ", kTail);
}

TEST_F(Game, EatingAddsTenSegmentsThatJoinFromTheStartCellWhileTheTailStandsStill) {
    FoodX = 150;
    FoodY = 100;
    // The head reaches 150 on tick 5 and eats there, with segment 3 at 130.
    RunTicks(5);
    ASSERT_EQ(SnakeLength, 13);
    for (int k = 4; k <= 13; ++k) {
        EXPECT_EQ(Segments[k].X, 100);
        EXPECT_EQ(Segments[k].Y, 100);
    }
    // Ten segments lie stacked on this cell, and the lowest numbered one is seen on top.
    EXPECT_EQ(At(100, 100), static_cast<TColor>(Segments[4].Color));
    EXPECT_EQ(At(120, 100), kTail);  // the cell the tail left on the eating tick keeps its circle
    for (int after = 1; after <= 10; ++after) {
        RunTicks(5 + after);
        // Each tick the next new segment takes the place the one before it held, and that is 130
        // each time: segment 4 on tick 6, segment 13 on tick 15.
        EXPECT_EQ(Segments[3 + after].X, 130) << after;
        EXPECT_EQ(Segments[13].X, after < 10 ? 100 : 130) << after;
    }
    // The start cell is cleared only now that the last segment has left it.
    EXPECT_EQ(At(100, 100), kBtnFace);
    RunTicks(16);
    EXPECT_EQ(Segments[13].X, 140);
    ExpectText(590, 50, "длинна=13", static_cast<TColor>(Segments[13].Color));
}

TEST_F(Game, FoodOutsideTheFieldIsEatenOnlyByTheDyingTick) {
    FoodX = 0;
    FoodY = 110;
    Press(0, VK_DOWN);
    // Tick 1 has moved the head to (100, 110), the row of the food; from tick 2 on it runs left
    // along it.
    Press(kTick + 10, VK_LEFT);
    RunTicks(10);
    EXPECT_TRUE(Form1->Timer1->Enabled);
    EXPECT_EQ(SnakeLength, 3);
    // Tick 10 left the head at 100 - 9 * 10 = 10. This one takes it to 0, where it both dies and
    // eats, so the final length includes the ten new segments.
    RunTicks(11);
    EXPECT_EQ(Segments[1].X, 0);
    EXPECT_FALSE(Form1->Timer1->Enabled);
    EXPECT_EQ(SnakeLength, 13);
    ExpectText(590, 70, "длинна трупа=13", static_cast<TColor>(Segments[13].Color));
}

class Capacity : public Game, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(Capacity, GrowthStopsAt599Segments) {
    // Setting the length alone is enough, because the setup has put the places up to 599 on the
    // start cell.
    SnakeLength = GetParam().first;
    FoodX = 110;
    FoodY = 100;
    RunTicks(1);
    EXPECT_EQ(SnakeLength, GetParam().second);
    // Puts a second meal on the next cell, to show that a full snake eats without growing further.
    FoodX = 120;
    RunTicks(2);
    EXPECT_EQ(SnakeLength, std::min(GetParam().second + 10, 599));
    RunTicks(10);
    // The head has made all ten steps, so the snake is still alive at its full length.
    EXPECT_EQ(Segments[1].X, 200);
}

// 589 is the longest length that still gains a full ten; 590 gains only nine.
INSTANTIATE_TEST_SUITE_P(Lengths, Capacity,
                         ::testing::Values(std::pair{3, 13}, std::pair{589, 599},
                                           std::pair{590, 599}, std::pair{599, 599}));

TEST_F(Game, ARepaintAfterTheFirstTickFillsTheExposedFieldWithTheTailsColour) {
    RunTicks(1);
    // The expose falls between tick 1 at 80 ms and tick 2 at 160 ms. Its right and bottom edges
    // are exclusive, so (119, 109) is the last pixel repainted.
    desktop.At(100, forms::ExposeEvent{{{0, 0, 120, 110}}});
    RunTo(100);
    EXPECT_EQ(At(2, 2), kBtnFace);   // outside the field: the window colour
    EXPECT_EQ(At(5, 50), kOlive);    // the frame
    EXPECT_EQ(At(50, 50), kTail);    // inside: the brush the tick left
    EXPECT_EQ(At(100, 100), kTail);  // the snake is gone until the next tick
    EXPECT_EQ(At(110, 100), kTail);
    EXPECT_EQ(At(119, 109), kTail);
    EXPECT_EQ(At(120, 100), kBtnFace);  // not exposed
    EXPECT_EQ(At(50, 110), kBtnFace);
    RunTicks(2);
    EXPECT_EQ(At(120, 96), kHead);
}

}  // namespace
