// SPDX-License-Identifier: MIT
// Opens the game's window through SDL, its canvas in memory and shown rectangle by rectangle. It
// picks the presenter once, when the window opens: on X11 the one that shows the canvas through
// platform/x11/ (the server's TrueColor visual at any depth, the largest integer scale that fits
// the work area, exposes and destruction from the raw X events); under another driver that
// SDL_VIDEODRIVER names, SDL's window surface. A hang-up ends the game like a close.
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
