// SPDX-License-Identifier: MIT
// Arbitrary keys through the two key maps, SDL's (scancode, keycode, Num Lock) and xkb's (keysym),
// checked against what the game relies on: every key gives a code the toolkit defines, or none; the
// same key gives the same code each time; Shift and Caps Lock change no xkb key; Num Lock changes
// only the keypad's digits and point, from the navigation keys to the keypad's own codes; a letter
// or digit is the layout's, wherever its key sits; and the same key gives the same code from
// either map, so that the game plays alike under SDL and on its own Wayland window.

#include <SDL.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "forms/platform/sdl_keys.hpp"
#include "forms/platform/wayland/xkb_keys.hpp"
#include "forms/toolkit/virtual_keys.hpp"
#include "tests/fuzz/require.hpp"

namespace forms {
namespace {

using fuzz::require;

constexpr std::uint16_t kNavigation[] = {VK_INSERT, VK_END,  VK_DOWN, VK_NEXT,  VK_LEFT,  VK_CLEAR,
                                         VK_RIGHT,  VK_HOME, VK_UP,   VK_PRIOR, VK_DELETE};

constexpr std::uint16_t kNamed[] = {VK_BACK,     VK_TAB,    VK_RETURN,   VK_SHIFT,   VK_CONTROL,
                                    VK_MENU,     VK_PAUSE,  VK_CAPITAL,  VK_ESCAPE,  VK_SPACE,
                                    VK_MULTIPLY, VK_ADD,    VK_SUBTRACT, VK_DECIMAL, VK_DIVIDE,
                                    VK_NUMLOCK,  VK_SCROLL, VK_UNKNOWN};

template <std::size_t N>
bool OneOf(std::uint16_t code, const std::uint16_t (&codes)[N]) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

bool IsNumpad(std::uint16_t code) {
    return (code >= VK_NUMPAD0 && code <= VK_NUMPAD0 + 9) || code == VK_DECIMAL;
}

bool IsToolkitCode(std::uint16_t code) {
    return (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || IsNumpad(code) ||
           (code >= VK_F1 && code < VK_F1 + 12) || OneOf(code, kNavigation) || OneOf(code, kNamed);
}

// One key as each map meets it: SDL's scancode and keycode, xkb's keysym without and with Num
// Lock.
struct SameKey {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    xkb_keysym_t keysym;
    xkb_keysym_t numLockKeysym;
};

constexpr SameKey kSameKeys[] = {
    {SDL_SCANCODE_LEFT, SDLK_LEFT, XKB_KEY_Left, XKB_KEY_Left},
    {SDL_SCANCODE_UP, SDLK_UP, XKB_KEY_Up, XKB_KEY_Up},
    {SDL_SCANCODE_RIGHT, SDLK_RIGHT, XKB_KEY_Right, XKB_KEY_Right},
    {SDL_SCANCODE_DOWN, SDLK_DOWN, XKB_KEY_Down, XKB_KEY_Down},
    {SDL_SCANCODE_KP_0, SDLK_KP_0, XKB_KEY_KP_Insert, XKB_KEY_KP_0},
    {SDL_SCANCODE_KP_1, SDLK_KP_1, XKB_KEY_KP_End, XKB_KEY_KP_1},
    {SDL_SCANCODE_KP_2, SDLK_KP_2, XKB_KEY_KP_Down, XKB_KEY_KP_2},
    {SDL_SCANCODE_KP_3, SDLK_KP_3, XKB_KEY_KP_Next, XKB_KEY_KP_3},
    {SDL_SCANCODE_KP_4, SDLK_KP_4, XKB_KEY_KP_Left, XKB_KEY_KP_4},
    {SDL_SCANCODE_KP_5, SDLK_KP_5, XKB_KEY_KP_Begin, XKB_KEY_KP_5},
    {SDL_SCANCODE_KP_6, SDLK_KP_6, XKB_KEY_KP_Right, XKB_KEY_KP_6},
    {SDL_SCANCODE_KP_7, SDLK_KP_7, XKB_KEY_KP_Home, XKB_KEY_KP_7},
    {SDL_SCANCODE_KP_8, SDLK_KP_8, XKB_KEY_KP_Up, XKB_KEY_KP_8},
    {SDL_SCANCODE_KP_9, SDLK_KP_9, XKB_KEY_KP_Prior, XKB_KEY_KP_9},
    {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, XKB_KEY_KP_Delete, XKB_KEY_KP_Decimal},
    {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, XKB_KEY_KP_Enter, XKB_KEY_KP_Enter},
    {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, XKB_KEY_KP_Multiply, XKB_KEY_KP_Multiply},
    {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, XKB_KEY_KP_Add, XKB_KEY_KP_Add},
    {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, XKB_KEY_KP_Subtract, XKB_KEY_KP_Subtract},
    {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, XKB_KEY_KP_Divide, XKB_KEY_KP_Divide},
    {SDL_SCANCODE_RETURN, SDLK_RETURN, XKB_KEY_Return, XKB_KEY_Return},
    {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, XKB_KEY_Escape, XKB_KEY_Escape},
    {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, XKB_KEY_BackSpace, XKB_KEY_BackSpace},
    {SDL_SCANCODE_TAB, SDLK_TAB, XKB_KEY_Tab, XKB_KEY_Tab},
    {SDL_SCANCODE_SPACE, SDLK_SPACE, XKB_KEY_space, XKB_KEY_space},
    {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, XKB_KEY_Shift_L, XKB_KEY_Shift_L},
    {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, XKB_KEY_Shift_R, XKB_KEY_Shift_R},
    {SDL_SCANCODE_LCTRL, SDLK_LCTRL, XKB_KEY_Control_L, XKB_KEY_Control_L},
    {SDL_SCANCODE_RCTRL, SDLK_RCTRL, XKB_KEY_Control_R, XKB_KEY_Control_R},
    {SDL_SCANCODE_LALT, SDLK_LALT, XKB_KEY_Alt_L, XKB_KEY_Alt_L},
    {SDL_SCANCODE_RALT, SDLK_RALT, XKB_KEY_Alt_R, XKB_KEY_Alt_R},
    {SDL_SCANCODE_PAUSE, SDLK_PAUSE, XKB_KEY_Pause, XKB_KEY_Pause},
    {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, XKB_KEY_Caps_Lock, XKB_KEY_Caps_Lock},
    {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, XKB_KEY_Num_Lock, XKB_KEY_Num_Lock},
    {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, XKB_KEY_Scroll_Lock, XKB_KEY_Scroll_Lock},
    {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, XKB_KEY_Prior, XKB_KEY_Prior},
    {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, XKB_KEY_Next, XKB_KEY_Next},
    {SDL_SCANCODE_HOME, SDLK_HOME, XKB_KEY_Home, XKB_KEY_Home},
    {SDL_SCANCODE_END, SDLK_END, XKB_KEY_End, XKB_KEY_End},
    {SDL_SCANCODE_INSERT, SDLK_INSERT, XKB_KEY_Insert, XKB_KEY_Insert},
    {SDL_SCANCODE_DELETE, SDLK_DELETE, XKB_KEY_Delete, XKB_KEY_Delete},
};

// A key that SDL reports by its keycode or its scancode alone, with the keysym xkb gives for it.
SameKey LetterDigitOrFunctionKey(std::uint8_t choice) {
    const int index = choice % (26 + 10 + 12);
    if (index < 26) {
        return {static_cast<SDL_Scancode>(SDL_SCANCODE_A + index), SDLK_a + index,
                static_cast<xkb_keysym_t>(XKB_KEY_a + index),
                static_cast<xkb_keysym_t>(XKB_KEY_a + index)};
    }
    if (index < 36) {
        const int digit = index - 26;
        return {static_cast<SDL_Scancode>(digit == 0 ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + digit - 1),
                SDLK_0 + digit, static_cast<xkb_keysym_t>(XKB_KEY_0 + digit),
                static_cast<xkb_keysym_t>(XKB_KEY_0 + digit)};
    }
    const int function = index - 36;
    return {static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + function),
            SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_F1 + function),
            static_cast<xkb_keysym_t>(XKB_KEY_F1 + function),
            static_cast<xkb_keysym_t>(XKB_KEY_F1 + function)};
}

void CheckXkb(xkb_keysym_t keysym) {
    const std::uint16_t code = VirtualKeyOfKeysym(keysym);
    require(IsToolkitCode(code), "an xkb key gives a code the toolkit defines, or none");
    require(VirtualKeyOfKeysym(keysym) == code, "the same keysym gives the same code");
    require(VirtualKeyOfKeysym(xkb_keysym_to_upper(keysym)) == code,
            "Shift and Caps Lock change no key");
}

void CheckSdl(SDL_Scancode scancode, SDL_Keycode keycode) {
    const std::uint16_t plain = VirtualKeyOf(scancode, keycode, false);
    const std::uint16_t numLock = VirtualKeyOf(scancode, keycode, true);
    require(IsToolkitCode(plain) && IsToolkitCode(numLock),
            "an SDL key gives a code the toolkit defines, or none");
    require(VirtualKeyOf(scancode, keycode, false) == plain,
            "the same SDL key gives the same code");
    if (plain != numLock) {
        require(IsNumpad(numLock) && OneOf(plain, kNavigation),
                "Num Lock only turns the keypad's navigation keys into its digits and point");
    }
    if (keycode >= SDLK_a && keycode <= SDLK_z) {
        require(plain == 'A' + (keycode - SDLK_a), "a letter is the layout's, wherever it sits");
    }
    if (keycode >= SDLK_0 && keycode <= SDLK_9) {
        require(plain == keycode, "a digit is the layout's, wherever it sits");
    }
}

void CheckBothMapsAgree(const SameKey& key) {
    for (const bool numLock : {false, true}) {
        require(VirtualKeyOf(key.scancode, key.keycode, numLock) ==
                    VirtualKeyOfKeysym(numLock ? key.numLockKeysym : key.keysym),
                "the same key gives the same code from SDL and from xkb");
    }
}

}  // namespace
}  // namespace forms

// The input: a keysym (4 bytes), a scancode (2), a keycode (4) and a byte that picks a key both
// maps know.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes input(data, size);
    forms::CheckXkb(input.number(4));
    const auto scancode = static_cast<SDL_Scancode>(input.number(2) % SDL_NUM_SCANCODES);
    forms::CheckSdl(scancode, static_cast<SDL_Keycode>(input.number(4)));
    const std::uint8_t choice = input.byte();
    constexpr std::size_t kNamedKeys = std::size(forms::kSameKeys);
    forms::CheckBothMapsAgree(choice < kNamedKeys ? forms::kSameKeys[choice]
                                                  : forms::LetterDigitOrFunctionKey(choice));
    return 0;
}
