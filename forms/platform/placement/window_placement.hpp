// SPDX-License-Identifier: MIT
// Where the game's window goes on a desktop, whatever speaks to it: at the largest integer scale,
// up to the desktop's, whose whole window (frame included) fits the work area, at its asked place
// times that scale, moved just enough to be whole in the work area. A window larger than the work
// area even at scale 1 keeps its title bar and its close box (top right) in it.
#pragma once

#include "forms/core/rect.hpp"

namespace forms {

struct Placement {
    int Scale = 1;
    // The top left of the window's frame.
    int Left = 0;
    int Top = 0;
};

// The integer scale of a desktop of `dpi` dots per inch: a desktop set to 192 shows every pixel
// of a design made for 96 as a block of 2 x 2. From 1 to 8, and 1 for a value that is no number.
int ScaleFromDpi(double dpi);

// `window` is the frame's outer rectangle at scale 1, at its asked place.
Placement PlaceWindow(int desktopScale, const TRect& window, const TRect& workArea);

}  // namespace forms
