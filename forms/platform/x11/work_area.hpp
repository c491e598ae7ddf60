// SPDX-License-Identifier: MIT
// The part of an X screen that the game's window is placed in (see
// forms/platform/placement/window_placement.hpp).
#pragma once

#include <X11/Xlib.h>

#include "forms/core/rect.hpp"

namespace forms {

// The first desktop's work area (_NET_WORKAREA, what panels leave free), else the whole screen.
TRect WorkArea(Display* display);

}  // namespace forms
