// SPDX-License-Identifier: MIT
// On Windows there is one desktop, so nothing is chosen: its window system is Win32's.
#include "forms/platform/desktop_window_system.hpp"

#include "forms/platform/win32/win32_window_system.hpp"

namespace forms {

std::unique_ptr<WindowSystem> OpenDesktop() { return std::make_unique<Win32WindowSystem>(); }

}  // namespace forms
