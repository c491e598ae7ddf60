// SPDX-License-Identifier: MIT
// The virtual-key code of a key as xkbcommon names it: its keysym in the keyboard's layout and
// state, so that the keypad's digit keys are arrows without Num Lock.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>

namespace forms {

std::uint16_t VirtualKeyOfKeysym(xkb_keysym_t keysym);

}  // namespace forms
