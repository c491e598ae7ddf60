// SPDX-License-Identifier: MIT
// The integer scale of a high-resolution desktop, from the X resources it announces: a desktop
// set to 192 dots per inch shows every pixel of a design made for 96 as a block of 2 x 2.
#pragma once

namespace forms {

// round(Xft.dpi / 96), from 1 to 8; 1 without resources, without Xft.dpi or with a value that is
// no number.
int ScaleFromResources(const char* resources);

}  // namespace forms
