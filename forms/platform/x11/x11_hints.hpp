// SPDX-License-Identifier: MIT
// What the game's X window tells the window manager and the task bar before it is first shown.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace forms {

// What the toolkit's fixed single border offers: moving and closing, no minimize or maximize.
void AskForCloseBoxOnly(Display* display, ::Window window);

void SetClassName(Display* display, ::Window window, const std::string& className);

// The name task bars and icons show, apart from the caption.
void SetIconName(Display* display, ::Window window, const std::string& name);

}  // namespace forms
