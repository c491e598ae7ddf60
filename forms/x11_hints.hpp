// SPDX-License-Identifier: MIT
// What the game's X window tells the window manager and the task bar before it is first shown.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace forms {

// What the toolkit's fixed single border offers: moving and closing, no minimize or maximize.
void AskForCloseBoxOnly(Display* display, ::Window window);

// The application's name, as the window's class and as the name the task bar and icons show.
void SetApplicationName(Display* display, ::Window window, const std::string& name);

}  // namespace forms
