// SPDX-License-Identifier: MIT
// The window system of a real desktop, through SDL: one window drawn in software straight into its
// 32-bit surface, shown rectangle by rectangle; on X11 the exposed rectangles come from the raw X
// events and the window asks for no minimize or maximize button.
#pragma once

#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "window_system.hpp"

namespace forms {

// No display that anybody asked for is there to show the window on.
class DisplayUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SdlWindowSystem final : public WindowSystem {
  public:
    SdlWindowSystem();
    ~SdlWindowSystem() override;
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

    Millis Now() override;
    std::optional<Event> WaitEvent(std::optional<Millis> deadline) override;
    RasterCanvas& OpenWindow(const WindowSettings& settings) override;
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
