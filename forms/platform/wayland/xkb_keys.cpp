// SPDX-License-Identifier: MIT
#include "forms/platform/wayland/xkb_keys.hpp"

#include "forms/toolkit/virtual_keys.hpp"

namespace forms {

namespace {

// Turns a keysym into a virtual-key code in two stages: runs of consecutive keysyms (letters,
// digits, keypad digits, F1 to F12) are computed by offset, and the rest are looked up in a table.
// Nothing is kept between calls, and a keysym that neither stage knows gives VK_UNKNOWN.
struct NamedKey {
    xkb_keysym_t keysym;
    std::uint16_t key;
};

// Several keysyms may share one code, as both Shift keys do, so the table can't be read backwards.
// The first match wins.
constexpr NamedKey kNamed[] = {
    {XKB_KEY_Left, VK_LEFT},
    {XKB_KEY_Up, VK_UP},
    {XKB_KEY_Right, VK_RIGHT},
    {XKB_KEY_Down, VK_DOWN},
    {XKB_KEY_KP_Left, VK_LEFT},
    {XKB_KEY_KP_Up, VK_UP},
    {XKB_KEY_KP_Right, VK_RIGHT},
    {XKB_KEY_KP_Down, VK_DOWN},
    {XKB_KEY_KP_Insert, VK_INSERT},
    {XKB_KEY_KP_End, VK_END},
    {XKB_KEY_KP_Next, VK_NEXT},
    {XKB_KEY_KP_Begin, VK_CLEAR},
    {XKB_KEY_KP_Home, VK_HOME},
    {XKB_KEY_KP_Prior, VK_PRIOR},
    {XKB_KEY_KP_Delete, VK_DELETE},
    {XKB_KEY_KP_Decimal, VK_DECIMAL},
    {XKB_KEY_KP_Separator, VK_DECIMAL},
    {XKB_KEY_KP_Multiply, VK_MULTIPLY},
    {XKB_KEY_KP_Add, VK_ADD},
    {XKB_KEY_KP_Subtract, VK_SUBTRACT},
    {XKB_KEY_KP_Divide, VK_DIVIDE},
    {XKB_KEY_KP_Enter, VK_RETURN},
    {XKB_KEY_Return, VK_RETURN},
    {XKB_KEY_Escape, VK_ESCAPE},
    {XKB_KEY_BackSpace, VK_BACK},
    {XKB_KEY_Tab, VK_TAB},
    {XKB_KEY_ISO_Left_Tab, VK_TAB},
    {XKB_KEY_space, VK_SPACE},
    {XKB_KEY_Shift_L, VK_SHIFT},
    {XKB_KEY_Shift_R, VK_SHIFT},
    {XKB_KEY_Control_L, VK_CONTROL},
    {XKB_KEY_Control_R, VK_CONTROL},
    {XKB_KEY_Alt_L, VK_MENU},
    {XKB_KEY_Alt_R, VK_MENU},
    {XKB_KEY_Pause, VK_PAUSE},
    {XKB_KEY_Caps_Lock, VK_CAPITAL},
    {XKB_KEY_Num_Lock, VK_NUMLOCK},
    {XKB_KEY_Scroll_Lock, VK_SCROLL},
    {XKB_KEY_Prior, VK_PRIOR},
    {XKB_KEY_Next, VK_NEXT},
    {XKB_KEY_Home, VK_HOME},
    {XKB_KEY_End, VK_END},
    {XKB_KEY_Insert, VK_INSERT},
    {XKB_KEY_Delete, VK_DELETE},
};

}  // namespace

std::uint16_t VirtualKeyOfKeysym(xkb_keysym_t keysym) {
    // Folding case gives a letter one code with or without Shift: both a and A become 'A'. The
    // later tests use the keysym as it came.
    const xkb_keysym_t upper = xkb_keysym_to_upper(keysym);
    if (upper >= XKB_KEY_A && upper <= XKB_KEY_Z)
        return static_cast<std::uint16_t>('A' + (upper - XKB_KEY_A));
    if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9)
        return static_cast<std::uint16_t>('0' + (keysym - XKB_KEY_0));
    // With Num Lock the keypad's 7 arrives as KP_7 and gives VK_NUMPAD0 + 7; without it, KP_Home
    // falls through to the table and gives VK_HOME.
    if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9)
        return static_cast<std::uint16_t>(VK_NUMPAD0 + (keysym - XKB_KEY_KP_0));
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F12)
        return static_cast<std::uint16_t>(VK_F1 + (keysym - XKB_KEY_F1));
    for (const NamedKey& key : kNamed) {
        if (key.keysym == keysym) return key.key;
    }
    return VK_UNKNOWN;
}

}  // namespace forms
