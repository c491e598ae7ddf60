// SPDX-License-Identifier: MIT
#include "wayland_presenter.hpp"

#include <SDL.h>

#include <string>

#include "display_unavailable.hpp"

namespace forms {

// The window stays the caller's; only the renderer and the texture are released here. Index -1
// lets SDL take the first driver that fits.
WaylandPresenter::WaylandPresenter(SDL_Window* window)
    : renderer_(SDL_CreateRenderer(window, -1, 0)) {
    if (renderer_ == nullptr)
        throw DisplayUnavailable(std::string("cannot draw on the window: ") + SDL_GetError());
}

WaylandPresenter::~WaylandPresenter() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
}

// Keeps a texture of exactly the canvas's size. A new one has undefined contents, so the whole
// canvas is copied in at once, whatever parts Present was given.
void WaylandPresenter::Fit(const PixelBuffer& canvas) {
    if (texture_ != nullptr && width_ == canvas.Width && height_ == canvas.Height) return;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    // The canvas's 0x00RRGGBB words as they are.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 canvas.Width, canvas.Height);
    if (texture_ == nullptr)
        throw DisplayUnavailable(std::string("cannot draw on the window: ") + SDL_GetError());
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    width_ = canvas.Width;
    height_ = canvas.Height;
    const SDL_Rect all{0, 0, width_, height_};
    // The pitch is in bytes and the stride in four-byte pixels: a stride of 640 gives 2560.
    SDL_UpdateTexture(texture_, &all, canvas.Pixels, canvas.Stride * 4);
}

void WaylandPresenter::Present(const PixelBuffer& canvas, std::span<const TRect> rects) {
    Fit(canvas);
    for (const TRect& rect : rects) {
        // Clipped to the canvas, since the pointer below is worked out from the part's corner and
        // must stay within the pixels.
        const TRect part = Intersection(rect, canvas.Bounds());
        if (part.IsEmpty()) continue;
        const SDL_Rect area{part.Left, part.Top, part.Right - part.Left, part.Bottom - part.Top};
        SDL_UpdateTexture(texture_, &area, canvas.Row(part.Top) + part.Left, canvas.Stride * 4);
    }
    // The buffer shown is a fresh one each time: all of the window is drawn into it.
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

}  // namespace forms
