// SPDX-License-Identifier: MIT
// The window system of the desktop the program runs on, chosen once, where the window is opened:
// Wayland spoken directly where the environment names a Wayland display (as a Wayland session
// does, beside the DISPLAY of its XWayland), SDL on X11 otherwise. SDL_VIDEODRIVER still chooses
// SDL's driver, except that "wayland" is ours. On Windows there is one desktop: OpenDesktop gives
// its Win32 window system, and nothing is chosen.
#pragma once

#include <memory>

#include "forms/toolkit/window_system.hpp"

namespace forms {

enum class DesktopKind { Wayland, Sdl };

// What the environment asks for: SDL_VIDEODRIVER, WAYLAND_DISPLAY and WAYLAND_SOCKET (the
// connection a compositor hands to a program it starts), each null when unset.
DesktopKind ChooseDesktop(const char* sdlVideoDriver, const char* waylandDisplay,
                          const char* waylandSocket);

// The chosen desktop's window system; throws DisplayUnavailable when it cannot be reached.
std::unique_ptr<WindowSystem> OpenDesktop();

}  // namespace forms
