// SPDX-License-Identifier: MIT
// The X11 window system is a module of its own, opened only where the desktop is X11: SDL, its
// audio and the X libraries are then never mapped into a game on Wayland. The module lives in
// the program's private folder, ../lib/PROGRAM/ beside the folder of the program file (the build
// tree keeps the same layout), and hands over its window system through one C function.
#pragma once

#include <string>

#include "forms/toolkit/window_system.hpp"

namespace forms {

inline constexpr const char* kSdlModuleFile = "forms-sdl.so";
inline constexpr const char* kSdlModuleEntry = "forms_open_sdl_window_system";

// The module's entry: the new window system, or null with the reason in `error`.
using OpenSdlWindowSystem = WindowSystem* (*)(std::string* error);

}  // namespace forms
