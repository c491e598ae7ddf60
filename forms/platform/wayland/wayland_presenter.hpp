// SPDX-License-Identifier: MIT
// Shows the canvas on a Wayland window. SDL's Wayland driver has no software framebuffer, so the
// canvas goes through a texture of SDL's renderer, which keeps it between presents; on an output of
// integer scale N the window's buffer is N times its size (SDL's high-DPI window) and every canvas
// pixel is drawn as an N x N block, never filtered, so the compositor has nothing to scale.
#pragma once

#include <span>

#include "pixel_buffer.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace forms {

class WaylandPresenter {
  public:
    // Throws DisplayUnavailable when SDL has no renderer for the window.
    explicit WaylandPresenter(SDL_Window* window);
    ~WaylandPresenter();
    WaylandPresenter(const WaylandPresenter&) = delete;
    WaylandPresenter& operator=(const WaylandPresenter&) = delete;

    // Takes these parts of `canvas` into the texture and shows the whole window.
    void Present(const PixelBuffer& canvas, std::span<const TRect> rects);

  private:
    void Fit(const PixelBuffer& canvas);

    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace forms
