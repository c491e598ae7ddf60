// SPDX-License-Identifier: MIT
#include "forms/platform/sdl_keys.hpp"

#include "forms/toolkit/virtual_keys.hpp"

namespace forms {

namespace {

// The keypad's digit keys, each with its code under Num Lock and the navigation key it is without.
struct KeypadKey {
    SDL_Scancode scancode;
    std::uint16_t withNumLock;
    std::uint16_t withoutNumLock;
};

// Searched by scancode, the key's place on the keyboard, so both codes of a key stay in one row
// and Num Lock alone chooses between them: SDL_SCANCODE_KP_7 gives VK_NUMPAD0 + 7 or VK_HOME.
constexpr KeypadKey kKeypad[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0 + 0, VK_INSERT},  {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, VK_END},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, VK_DOWN},    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, VK_NEXT},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, VK_LEFT},    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, VK_CLEAR},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, VK_RIGHT},   {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, VK_HOME},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, VK_UP},      {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, VK_PRIOR},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

struct PlainKey {
    SDL_Scancode scancode;
    std::uint16_t key;
};

// Keys with one code whatever the lock state. Several scancodes may share a code, as left and
// right Shift do, but each scancode has one row, so the order of the rows does not matter.
constexpr PlainKey kPlain[] = {
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_LCTRL, VK_CONTROL},
    {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
};

}  // namespace

// Letters and digits go by keycode and so follow the user's keyboard layout; the keys after them
// go by scancode and do not depend on it.
std::uint16_t VirtualKeyOf(SDL_Scancode scancode, SDL_Keycode keycode, bool numLock) {
    // SDL's letter keycodes are lower case with or without Shift, while virtual keys use the
    // capitals: SDLK_c lies 2 past SDLK_a and becomes 'A' + 2, which is 'C'.
    if (keycode >= SDLK_a && keycode <= SDLK_z)
        return static_cast<std::uint16_t>('A' + (keycode - SDLK_a));
    // SDL's digit keycodes are the ASCII digits, and so are the virtual keys, hence no mapping.
    if (keycode >= SDLK_0 && keycode <= SDLK_9) return static_cast<std::uint16_t>(keycode);
    // Both ranges run without gaps from F1 to F12, so F5 becomes VK_F1 + 4. Keys from F13 on are
    // not covered and end as VK_UNKNOWN.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return static_cast<std::uint16_t>(VK_F1 + (scancode - SDL_SCANCODE_F1));
    }
    for (const KeypadKey& key : kKeypad) {
        if (key.scancode == scancode) return numLock ? key.withNumLock : key.withoutNumLock;
    }
    for (const PlainKey& key : kPlain) {
        if (key.scancode == scancode) return key.key;
    }
    return VK_UNKNOWN;
}

}  // namespace forms
