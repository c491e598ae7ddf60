// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "forms/core/color.hpp"
#include "forms/platform/sdl_keys.hpp"
#include "forms/toolkit/virtual_keys.hpp"

namespace forms {
namespace {

// Checks the conversions between toolkit colours, system colours and pixel values, and then the
// mapping from SDL keys to the toolkit's virtual key codes. The key cases run through one
// parameterised test that hands scancode, keycode and Num Lock state to VirtualKeyOf.
TEST(Color, SystemColoursResolveAndExplicitOnesStay) {
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(240, 240, 240));
    EXPECT_EQ(ColorToRGB(clWindowText), RGB(0, 0, 0));
    EXPECT_EQ(ColorToRGB(20000), 20000u);
    EXPECT_EQ(RGB(32, 78, 0), 20000u);
    EXPECT_EQ(RGB(231, 3, 0), 999u);
    // The two layouts hold red and blue at opposite ends: RGB(1, 2, 3) is 0x030201 as a colour and
    // 0x010203 as a pixel.
    EXPECT_EQ(ColorToPixel(RGB(1, 2, 3)), 0x010203u);
    EXPECT_EQ(PixelToColor(0x010203u), RGB(1, 2, 3));
}

// The scancode names the key's place on the keyboard, the keycode what the current layout puts
// there; the two can differ.
struct KeyCase {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    bool numLock;
    std::uint16_t expected;
};

// Num Lock is printed because keypad 4 occurs twice and its scancode name alone would not tell the
// cases apart.
void PrintTo(const KeyCase& key, std::ostream* out) {
    *out << SDL_GetScancodeName(key.scancode) << (key.numLock ? " with Num Lock" : "");
}

class VirtualKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKey, IsTheToolkitsCode) {
    const KeyCase& key = GetParam();
    EXPECT_EQ(VirtualKeyOf(key.scancode, key.keycode, key.numLock), key.expected);
}

// Num Lock turns keypad 4 from the left arrow's 37 into a digit code, but leaves the real up arrow
// at 38. Letters follow the layout, so the key in the Q place that types "a" gives 'A'. The right
// Shift yields the general VK_SHIFT, and the application key yields VK_UNKNOWN.
INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKey,
    ::testing::Values(KeyCase{SDL_SCANCODE_LEFT, SDLK_LEFT, false, 37},
                      KeyCase{SDL_SCANCODE_UP, SDLK_UP, true, 38},
                      KeyCase{SDL_SCANCODE_RIGHT, SDLK_RIGHT, false, 39},
                      KeyCase{SDL_SCANCODE_DOWN, SDLK_DOWN, false, 40},
                      KeyCase{SDL_SCANCODE_KP_4, SDLK_KP_4, false, 37},
                      KeyCase{SDL_SCANCODE_KP_8, SDLK_KP_8, false, 38},
                      KeyCase{SDL_SCANCODE_KP_6, SDLK_KP_6, false, 39},
                      KeyCase{SDL_SCANCODE_KP_2, SDLK_KP_2, false, 40},
                      KeyCase{SDL_SCANCODE_KP_4, SDLK_KP_4, true, VK_NUMPAD0 + 4},
                      KeyCase{SDL_SCANCODE_A, SDLK_a, false, 'A'},
                      KeyCase{SDL_SCANCODE_Q, SDLK_a, false, 'A'},  // a French keyboard
                      KeyCase{SDL_SCANCODE_7, SDLK_7, false, '7'},
                      KeyCase{SDL_SCANCODE_F5, SDLK_F5, false, VK_F1 + 4},
                      KeyCase{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false, VK_ESCAPE},
                      KeyCase{SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false, VK_SHIFT},
                      KeyCase{SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, false, VK_UNKNOWN}));

}  // namespace
}  // namespace forms
