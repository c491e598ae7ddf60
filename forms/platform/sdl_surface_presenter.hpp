// SPDX-License-Identifier: MIT
// Shows the canvas through SDL's window surface, one to one, for a driver that SDL_VIDEODRIVER
// names other than X11. Such a driver says only that the window was exposed or resized, so every
// such event asks for all of the window again.
#pragma once

#include <SDL.h>

#include "forms/platform/sdl_presenter.hpp"

namespace forms {

class SdlSurfacePresenter final : public SdlPresenter {
  public:
    explicit SdlSurfacePresenter(SDL_Window* window) : window_(window) {}

    int Scale() const override { return 1; }
    void Present(const PixelBuffer& canvas, std::span<const TRect> rects) override;
    void AddExposed(const SDL_Event& event, const TRect& client,
                    std::vector<TRect>& exposed) const override;
    bool Destroyed(const SDL_Event&) const override { return false; }

  private:
    SDL_Window* window_;
};

}  // namespace forms
