// SPDX-License-Identifier: MIT
// Text widths: the classic face where it is installed, and the stand-in drawn where it is not,
// narrowed so that texts laid out for the classic face fit where they were meant to.
#include <gtest/gtest.h>

#include <filesystem>

#include "forms/drawing/text_renderer.hpp"

namespace forms {
namespace {

constexpr int kCharacterHeight = 11;
// The status column right of the field: from x = 590 to the client's right edge at 684.
constexpr int kStatusColumn = 684 - 590;
constexpr const char* kStatusTexts[] = {"длинна трупа=599", "длинна=599", "x=590  y=460   ",
                                        "x=580  y=450  "};

bool ClassicFaceInstalled() {
    return std::filesystem::exists("/usr/share/wine/fonts/ms_sans_serif.ttf");
}

TEST(TextRenderer, TheStandInForAMissingFaceFitsTheStatusTextsInTheirColumn) {
    const TextRenderer standIn("A Family No Machine Has", kCharacterHeight);
    for (const char* text : kStatusTexts) EXPECT_LE(standIn.Advance(text), kStatusColumn) << text;
    // Narrowed, not shrunk: the characters keep their height.
    EXPECT_GE(standIn.CellHeight(), kCharacterHeight);
}

TEST(TextRenderer, TheClassicFaceIsDrawnAtItsStrikeAndIsAsWideAsTheStandInIsMadeToBe) {
    if (!ClassicFaceInstalled()) GTEST_SKIP() << "fonts-wine is not installed";
    const TextRenderer classic("MS Sans Serif", kCharacterHeight);
    EXPECT_EQ(classic.CellHeight(), 13);
    // The width the stand-in is narrowed to.
    EXPECT_EQ(classic.Advance("съешь же ещё этих мягких французских булок, да выпей чаю"), 314);
    for (const char* text : kStatusTexts) EXPECT_LE(classic.Advance(text), kStatusColumn) << text;
}

}  // namespace
}  // namespace forms
