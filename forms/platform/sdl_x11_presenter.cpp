// SPDX-License-Identifier: MIT
#include "forms/platform/sdl_x11_presenter.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "forms/core/color.hpp"
#include "forms/platform/placement/window_placement.hpp"
#include "forms/platform/x11/desktop_scale.hpp"
#include "forms/platform/x11/work_area.hpp"
#include "forms/platform/x11/x11_errors.hpp"
#include "forms/platform/x11/x11_hints.hpp"
#include "forms/platform/x11/x11_presenter.hpp"

namespace forms {

namespace {

// Joins an SDL window to the X11 presenter that draws on it. OpenX11Presenter takes the display
// and window from SDL, works out scale and place, builds the presenter with that scale, and then
// sets the hints, background and position. From then on canvas parts go out through x11_, and raw
// X events wrapped in SDL_SYSWMEVENT come back as exposed canvas parts or as word that the window
// was destroyed. SDL delivers these events only while SDL_SYSWMEVENT is enabled.
class SdlX11Presenter final : public SdlPresenter {
  public:
    SdlX11Presenter(Display* display, ::Window window, int scale)
        : window_(window), x11_(display, window, scale) {}

    int Scale() const override { return x11_.Scale(); }
    unsigned long PixelOf(std::uint32_t rgb) const { return x11_.PixelOf(rgb); }

    void Present(const PixelBuffer& canvas, std::span<const TRect> rects) override {
        x11_.Present(canvas, rects);
    }

    void AddExposed(const SDL_Event& event, const TRect&,
                    std::vector<TRect>& exposed) const override {
        const XEvent* x = X11EventOf(event);
        if (x == nullptr || x->type != Expose || x->xexpose.window != window_) return;
        exposed.push_back(
            ToCanvas(x->xexpose.x, x->xexpose.y, x->xexpose.width, x->xexpose.height));
    }

    bool Destroyed(const SDL_Event& event) const override {
        const XEvent* x = X11EventOf(event);
        return x != nullptr && x->type == DestroyNotify && x->xdestroywindow.window == window_;
    }

  private:
    static const XEvent* X11EventOf(const SDL_Event& event) {
        // The subsystem is checked before the message is read as an X event, since msg is a union
        // whose x11 member holds only under X11.
        if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11)
            return nullptr;
        return &event.syswm.msg->msg.x11.event;
    }

    // Returns the canvas pixels that cover a part of the window.
    TRect ToCanvas(int x, int y, int width, int height) const {
        // Left and top round down, right and bottom round up, so a canvas pixel exposed in part is
        // painted whole. At scale 2, x 3 and width 4 give canvas columns 1 up to, not including,
        // (3 + 4 + 1) / 2 = 4.
        const int scale = Scale();
        return {x / scale, y / scale, (x + width + scale - 1) / scale,
                (y + height + scale - 1) / scale};
    }

    ::Window window_;
    X11Presenter x11_;
};

}  // namespace

std::unique_ptr<SdlPresenter> OpenX11Presenter(SDL_Window* window, const WindowSettings& settings) {
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of the struct the caller was built with, so it
    // must be set before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    Display* display = info.info.x11.display;
    const ::Window xWindow = info.info.x11.window;
    WatchWindowForErrors(xWindow);
    // The frame counts towards the size to be placed: with Left 100, a client 400 wide and frame
    // sides of 4, the right edge is 508.
    const TRect outer{
        settings.Left, settings.Top,
        settings.Left + settings.Frame.Left + settings.ClientWidth + settings.Frame.Right,
        settings.Top + settings.Frame.Top + settings.ClientHeight + settings.Frame.Bottom};
    const Placement place =
        PlaceWindow(ScaleFromResources(XResourceManagerString(display)), outer, WorkArea(display));
    // Kept as the concrete type until the return, because PixelOf, needed for the background, is
    // not part of SdlPresenter.
    auto presenter = std::make_unique<SdlX11Presenter>(display, xWindow, place.Scale);
    AskForCloseBoxOnly(display, xWindow);
    SetClassName(display, xWindow, settings.ClassName);
    SetIconName(display, xWindow, settings.IconName);
    // Sets what the server shows of the window before its first paint.
    XSetWindowBackground(display, xWindow, presenter->PixelOf(ColorToPixel(settings.Color)));
    if (place.Left != settings.Left || place.Top != settings.Top)
        SDL_SetWindowPosition(window, place.Left, place.Top);
    return presenter;
}

}  // namespace forms
