// SPDX-License-Identifier: MIT
// Where the window goes: the scale the desktop's dpi asks for, cut to what fits the work area, and
// the asked place, scaled, moved just enough to be whole there.
#include <gtest/gtest.h>

#include <string>

#include "forms/platform/placement/window_placement.hpp"
#include "forms/platform/x11/desktop_scale.hpp"

namespace forms {
namespace {

// The game's window at creation: the client 688 x 474 at (178, 132) in the classic frame.
constexpr TRect kWindow{178, 132, 178 + 3 + 688 + 3, 132 + 22 + 474 + 3};

struct PlaceCase {
    const char* name;
    int dpi;
    TRect workArea;
    Placement expected;
};

TEST(PlaceWindow, TakesTheLargestScaleThatFitsAndMovesTheWindowJustEnoughToBeWhole) {
    for (const PlaceCase& c : {
             PlaceCase{"96 dpi, 1024 x 768", 96, {0, 0, 1024, 768}, {1, 178, 132}},
             PlaceCase{"192 dpi, 2048 x 1536", 192, {0, 0, 2048, 1536}, {2, 356, 264}},
             PlaceCase{"144 dpi, 1920 x 1080: moved up", 144, {0, 0, 1920, 1080}, {2, 356, 82}},
             PlaceCase{
                 "192 dpi, 1920 x 1080, a panel below", 192, {0, 0, 1920, 1050}, {2, 356, 52}},
             PlaceCase{
                 "192 dpi, 1920 x 1080, a panel above", 192, {0, 50, 1920, 1080}, {2, 356, 82}},
             PlaceCase{"192 dpi, 1920 x 1080, a taller panel above: scale 1",
                       192,
                       {0, 100, 1920, 1080},
                       {1, 178, 132}},
             PlaceCase{"288 dpi, 1920 x 1080: scale 2", 288, {0, 0, 1920, 1080}, {2, 356, 82}},
             PlaceCase{"288 dpi, 3840 x 2160", 288, {0, 0, 3840, 2160}, {3, 534, 396}},
             PlaceCase{"192 dpi, 1366 x 768: scale 1", 192, {0, 0, 1366, 768}, {1, 178, 132}},
             PlaceCase{"192 dpi, 1388 x 998 exactly", 192, {0, 0, 1388, 998}, {2, 0, 0}},
             PlaceCase{"96 dpi, 800 x 600: moved left and up", 96, {0, 0, 800, 600}, {1, 106, 101}},
             PlaceCase{"96 dpi, 640 x 480: the right and the top kept",
                       96,
                       {0, 0, 640, 480},
                       {1, -54, 0}},
             PlaceCase{
                 "96 dpi, 640 x 480, a panel left and above", 96, {40, 30, 640, 480}, {1, -54, 30}},
         }) {
        const std::string resources = "Xft.dpi:\t" + std::to_string(c.dpi) + "\n";
        const Placement got =
            PlaceWindow(ScaleFromResources(resources.c_str()), kWindow, c.workArea);
        EXPECT_EQ(got.Scale, c.expected.Scale) << c.name;
        EXPECT_EQ(got.Left, c.expected.Left) << c.name;
        EXPECT_EQ(got.Top, c.expected.Top) << c.name;
    }
}

}  // namespace
}  // namespace forms
