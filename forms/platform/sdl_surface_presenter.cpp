// SPDX-License-Identifier: MIT
#include "forms/platform/sdl_surface_presenter.hpp"

#include <cstddef>
#include <string>

#include "forms/drawing/pixel_layout.hpp"
#include "forms/toolkit/display_unavailable.hpp"

namespace forms {

// Copies the changed canvas parts into SDL's window surface, in the surface's own pixel layout,
// then puts them on the screen with one call. The surface is fetched anew for each present,
// because SDL makes the old one invalid when the window is resized. What an expose or a resize
// loses comes back through AddExposed, which asks for the entire client area.
void SdlSurfacePresenter::Present(const PixelBuffer& canvas, std::span<const TRect> rects) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr)
        throw DisplayUnavailable(std::string("no window surface: ") + SDL_GetError());
    const PixelLayout layout{surface->format->Rmask, surface->format->Gmask, surface->format->Bmask,
                             surface->format->BytesPerPixel};
    if (!IsSupported(layout))
        throw DisplayUnavailable("cannot show the window: its surface is not TrueColor");
    std::vector<SDL_Rect> shown;
    for (const TRect& rect : rects) {
        // The copy writes straight into the surface's memory, so the part must lie within both
        // canvas and surface, whose sizes can differ: on a surface 380 wide, a part from 300 to
        // 400 ends at 380.
        const TRect part =
            Intersection(rect, Intersection(canvas.Bounds(), {0, 0, surface->w, surface->h}));
        if (part.IsEmpty()) continue;
        // Rows lie pitch bytes apart, which can be more than the width times BytesPerPixel.
        std::byte* first = static_cast<std::byte*>(surface->pixels) +
                           static_cast<std::size_t>(part.Top) * surface->pitch +
                           static_cast<std::size_t>(part.Left) * layout.BytesPerPixel;
        CopyScaled(canvas, part, 1, layout, first, static_cast<std::size_t>(surface->pitch));
        shown.push_back({part.Left, part.Top, part.Right - part.Left, part.Bottom - part.Top});
    }
    SDL_UpdateWindowSurfaceRects(window_, shown.data(), static_cast<int>(shown.size()));
}

void SdlSurfacePresenter::AddExposed(const SDL_Event& event, const TRect& client,
                                     std::vector<TRect>& exposed) const {
    if (event.type != SDL_WINDOWEVENT) return;
    // A new surface starts empty, so a resize asks for all of it as an expose does.
    if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
        event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        exposed.push_back(client);
}

}  // namespace forms
