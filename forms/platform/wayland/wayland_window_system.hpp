// SPDX-License-Identifier: MIT
// The window system of a Wayland desktop, spoken directly: one xdg toplevel of fixed size with a
// title bar of its own (the compositor's where it offers to draw one), whose canvas lives in
// memory and goes into wl_shm buffers rectangle by rectangle, committed on the compositor's frame
// callback and never faster. Every canvas pixel is a whole block of device pixels: the output's
// integer scale, or the whole scale nearest a fractional one mapped 1 : 1 through a viewport. The
// compositor keeps the picture: only the first configure asks for a paint. TERM, INT and HUP end
// the game like a close at any moment, start-up included; a connection that fails ends it with
// DisplayUnavailable, and nothing is sent or read on it after that.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "forms/platform/wayland/window_life.hpp"
#include "forms/toolkit/display_unavailable.hpp"
#include "forms/toolkit/window_system.hpp"

namespace forms {

class ClosingSignals;

class WaylandWindowSystem final : public WindowSystem {
  public:
    // Connects to the display WAYLAND_DISPLAY names; throws DisplayUnavailable if it cannot.
    WaylandWindowSystem();
    ~WaylandWindowSystem() override;
    WaylandWindowSystem(const WaylandWindowSystem&) = delete;
    WaylandWindowSystem& operator=(const WaylandWindowSystem&) = delete;

    Millis Now() override;
    std::optional<Event> WaitEvent(std::optional<Millis> deadline) override;
    WindowCanvas& OpenWindow(const WindowSettings& settings) override;
    void ResizeClient(int width, int height) override;
    void Show() override;
    void Present(std::span<const TRect> rects) override;

  private:
    struct Connection;
    struct Window;

    void Move(WindowLife to);
    // The window is closed by the user, the compositor or a signal: the game has a CloseEvent.
    void Close();
    // Waits until the compositor has answered all sent so far, or a signal has come.
    void Roundtrip();
    void Settle();
    void Pump(int timeout);
    [[noreturn]] void Fail();

    WindowLife life_ = WindowLife::Connecting;
    // The game has painted since the first configure: from then on there is a picture to show.
    bool painted_ = false;
    std::deque<Event> events_;
    std::unique_ptr<ClosingSignals> signals_;
    std::unique_ptr<Connection> connection_;
    std::string activationToken_;
    std::unique_ptr<Window> window_;
};

}  // namespace forms
