// SPDX-License-Identifier: MIT
// The virtual-key code of an SDL key press, as the toolkit's key-down event reports it: the keypad
// arrows give the arrow codes while Num Lock is off.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace forms {

std::uint16_t VirtualKeyOf(SDL_Scancode scancode, SDL_Keycode keycode, bool numLock);

}  // namespace forms
