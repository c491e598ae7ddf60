// SPDX-License-Identifier: MIT
// The SDL window's presenter where SDL runs on X11: the canvas goes to the X window through
// XPutImage at the largest scale at which the window fits the work area, the raw X events say
// which parts are exposed and when somebody else destroyed the window, and the window manager
// hears the class, the icon name and that only a close box is wanted.
#pragma once

#include <SDL.h>

#include <memory>

#include "forms/platform/sdl_presenter.hpp"
#include "forms/toolkit/window_system.hpp"

namespace forms {

// Places, names and paints the background of `window` before it is first shown, and returns its
// presenter; returns none where SDL does not run on X11.
std::unique_ptr<SdlPresenter> OpenX11Presenter(SDL_Window* window, const WindowSettings& settings);

}  // namespace forms
