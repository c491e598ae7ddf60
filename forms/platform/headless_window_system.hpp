// SPDX-License-Identifier: MIT
// A window system without a screen, for tests and benchmarks: the window is a canvas in memory,
// time is a virtual clock that moves only when the loop waits (or a test moves it), and the
// events are a script of what arrives when. Showing the window exposes all of it, as on a desktop.
#pragma once

#include <map>

#include "forms/drawing/memory_canvas.hpp"
#include "forms/toolkit/window_system.hpp"

namespace forms {

class HeadlessWindowSystem final : public WindowSystem {
  public:
    // `event` arrives at `time`; events of one time arrive in the order they were given.
    void At(Millis time, Event event);
    // Time that passes while a handler runs.
    void Advance(Millis duration) { now_ += duration; }

    MemoryCanvas& Canvas() { return canvas_; }
    const WindowSettings& Settings() const { return settings_; }
    bool Shown() const { return shown_; }
    // Every rectangle shown so far, in order.
    const std::vector<TRect>& Presented() const { return presented_; }

    Millis Now() override { return now_; }
    // Without a deadline and with the script at its end nothing can happen any more: the window
    // is closed.
    std::optional<Event> WaitEvent(std::optional<Millis> deadline) override;
    WindowCanvas& OpenWindow(const WindowSettings& settings) override;
    void ResizeClient(int width, int height) override;
    void Show() override;
    void Present(std::span<const TRect> rects) override;

  private:
    Millis now_ = 0;
    std::multimap<Millis, Event> script_;
    MemoryCanvas canvas_;
    WindowSettings settings_;
    bool shown_ = false;
    std::vector<TRect> presented_;
};

}  // namespace forms
