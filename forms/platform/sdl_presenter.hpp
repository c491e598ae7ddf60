// SPDX-License-Identifier: MIT
// What shows the SDL window's canvas on the screen and reads the window's events for it. The
// window system picks one when it opens the window (X11 directly where SDL runs on X11, SDL's
// window surface under any other driver) and asks it, not the driver, from then on.
#pragma once

#include <SDL.h>

#include <span>
#include <vector>

#include "forms/core/rect.hpp"
#include "forms/drawing/pixel_buffer.hpp"

namespace forms {

class SdlPresenter {
  public:
    virtual ~SdlPresenter() = default;

    // Returns how many window pixels wide and high each canvas pixel is shown.
    virtual int Scale() const = 0;
    // Puts these parts of `canvas` on the window.
    virtual void Present(const PixelBuffer& canvas, std::span<const TRect> rects) = 0;
    // Adds the parts of the canvas that `event` asks to paint again; `client` is all of it.
    virtual void AddExposed(const SDL_Event& event, const TRect& client,
                            std::vector<TRect>& exposed) const = 0;
    // Tells whether `event` says that somebody else destroyed the window.
    virtual bool Destroyed(const SDL_Event& event) const = 0;
};

}  // namespace forms
