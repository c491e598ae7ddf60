// SPDX-License-Identifier: MIT
// The game's window on Windows, in Win32's own terms: a window class of the window colour, one
// fixed frame with the close box only, its canvas in memory and shown rectangle by rectangle at
// the whole scale of the desktop's dots per inch that fits the work area. The loop waits for
// messages until the next timer's deadline, to the millisecond.
#pragma once

#include <memory>

#include "forms/toolkit/window_system.hpp"

namespace forms {

class Win32WindowSystem final : public WindowSystem {
  public:
    Win32WindowSystem();
    ~Win32WindowSystem() override;
    Win32WindowSystem(const Win32WindowSystem&) = delete;
    Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

    Millis Now() override;
    std::optional<Event> WaitEvent(std::optional<Millis> deadline) override;
    WindowCanvas& OpenWindow(const WindowSettings& settings) override;
    void ResizeClient(int width, int height) override;
    void Show() override;
    void Present(std::span<const TRect> rects) override;

  private:
    struct Window;

    std::unique_ptr<Window> window_;
    long long ticksPerSecond_ = 1;
};

}  // namespace forms
