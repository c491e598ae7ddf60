// SPDX-License-Identifier: MIT
// The window system of an X11 desktop, through SDL: one window whose canvas lives in memory and
// is shown rectangle by rectangle. The window takes the server's TrueColor visual at any depth,
// shows each canvas pixel as a block of the desktop's integer scale, has the window colour as its
// background before it is first shown, hears its exposed rectangles from the raw X events, and
// ends like a close when somebody else destroys it; it takes the largest scale at which it fits
// the work area, moved just enough to be whole there. Another SDL driver that SDL_VIDEODRIVER
// names gets the canvas through SDL's window surface. A hang-up ends the game like a close too.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "forms/toolkit/display_unavailable.hpp"
#include "forms/toolkit/window_system.hpp"

namespace forms {

class SdlWindowSystem final : public WindowSystem {
  public:
    SdlWindowSystem();
    ~SdlWindowSystem() override;
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

    Millis Now() override;
    std::optional<Event> WaitEvent(std::optional<Millis> deadline) override;
    WindowCanvas& OpenWindow(const WindowSettings& settings) override;
    void ResizeClient(int width, int height) override;
    void Show() override;
    void Present(std::span<const TRect> rects) override;

  private:
    struct Window;
    struct SdlEvent;

    void Collect(const SdlEvent& event);

    std::unique_ptr<Window> window_;
    std::deque<Event> ready_;
    std::vector<TRect> exposed_;
};

}  // namespace forms
