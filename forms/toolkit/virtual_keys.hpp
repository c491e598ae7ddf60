// SPDX-License-Identifier: MIT
// Virtual-key codes: the 16-bit key numbers a key-down event carries.
#pragma once

#include <cstdint>

namespace forms {

// Gives names to key codes with the values Windows uses, so handlers can compare a key-down
// event's key with them. Letters and digits need no names: their codes are the ASCII capitals and
// digits, such as 0x41 for A.
inline constexpr std::uint16_t VK_BACK = 0x08;
inline constexpr std::uint16_t VK_TAB = 0x09;
inline constexpr std::uint16_t VK_RETURN = 0x0D;
inline constexpr std::uint16_t VK_SHIFT = 0x10;
inline constexpr std::uint16_t VK_CONTROL = 0x11;
// The Alt key.
inline constexpr std::uint16_t VK_MENU = 0x12;
inline constexpr std::uint16_t VK_PAUSE = 0x13;
inline constexpr std::uint16_t VK_CAPITAL = 0x14;
inline constexpr std::uint16_t VK_ESCAPE = 0x1B;
inline constexpr std::uint16_t VK_SPACE = 0x20;
// Page Up, with Page Down as VK_NEXT.
inline constexpr std::uint16_t VK_PRIOR = 0x21;
inline constexpr std::uint16_t VK_NEXT = 0x22;
inline constexpr std::uint16_t VK_END = 0x23;
inline constexpr std::uint16_t VK_HOME = 0x24;
inline constexpr std::uint16_t VK_LEFT = 0x25;
inline constexpr std::uint16_t VK_UP = 0x26;
inline constexpr std::uint16_t VK_RIGHT = 0x27;
inline constexpr std::uint16_t VK_DOWN = 0x28;
inline constexpr std::uint16_t VK_INSERT = 0x2D;
inline constexpr std::uint16_t VK_DELETE = 0x2E;
// The keypad digits run on from here to 0x69, so keypad 7 is VK_NUMPAD0 + 7 = 0x67.
inline constexpr std::uint16_t VK_NUMPAD0 = 0x60;
inline constexpr std::uint16_t VK_MULTIPLY = 0x6A;
inline constexpr std::uint16_t VK_ADD = 0x6B;
inline constexpr std::uint16_t VK_SUBTRACT = 0x6D;
inline constexpr std::uint16_t VK_DECIMAL = 0x6E;
inline constexpr std::uint16_t VK_DIVIDE = 0x6F;
// The other function keys follow in order: F5 is VK_F1 + 4 = 0x74.
inline constexpr std::uint16_t VK_F1 = 0x70;
inline constexpr std::uint16_t VK_NUMLOCK = 0x90;
inline constexpr std::uint16_t VK_SCROLL = 0x91;
// Keypad 5 while Num Lock is off.
inline constexpr std::uint16_t VK_CLEAR = 0x0C;
// Keys that have no code of their own.
inline constexpr std::uint16_t VK_UNKNOWN = 0xFF;

}  // namespace forms
