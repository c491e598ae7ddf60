// SPDX-License-Identifier: MIT
// Xlib's default error handler ends the program on any error. Two kinds are no fault of the
// game's: SDL wakes its waiting event loop with an event sent to the window over a second
// connection, which can reach the server after the window is gone; and a window destroyed from
// outside fails every request sent to it until the game hears of the destruction. These calls
// let those two pass and hand every other error to the default handler.
#pragma once

#include <X11/Xlib.h>

namespace forms {

// Installs the handler once, before the first connection opens.
void IgnoreErrorsOfAGoneWindow();
// Names the window whose errors pass once it is gone; 0 names none.
void WatchWindowForErrors(::Window window);

}  // namespace forms
