// SPDX-License-Identifier: MIT
// Where the game's window goes on an X screen: at the largest integer scale, up to the desktop's,
// whose whole window (frame included) fits the work area, at its asked place times that scale,
// moved just enough to be whole in the work area. A window larger than the work area even at
// scale 1 keeps its title bar and its close box (top right) in it.
#pragma once

#include <X11/Xlib.h>

#include "forms/core/rect.hpp"

namespace forms {

struct Placement {
    int Scale = 1;
    // The top left of the window's frame.
    int Left = 0;
    int Top = 0;
};

// `window` is the frame's outer rectangle at scale 1, at its asked place.
Placement PlaceWindow(int desktopScale, const TRect& window, const TRect& workArea);

// The first desktop's work area (_NET_WORKAREA, what panels leave free), else the whole screen.
TRect WorkArea(Display* display);

}  // namespace forms
