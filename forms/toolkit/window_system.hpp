// SPDX-License-Identifier: MIT
// Describes what a form needs from the desktop it is shown on: one window with its canvas, a
// clock, and the events of that window. The message loop runs over this interface so that tests
// can put a virtual desktop under it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "forms/core/color.hpp"
#include "forms/core/rect.hpp"
#include "forms/core/window_canvas.hpp"
#include "forms/toolkit/events.hpp"
#include "forms/toolkit/icon.hpp"
#include "forms/toolkit/timer.hpp"

namespace forms {

struct KeyDownEvent {
    std::uint16_t Key = 0;
    TShiftState Shift = 0;
};

// Names the parts of the client area to paint again, in client pixels.
struct ExposeEvent {
    std::vector<TRect> Rects;
};

struct CloseEvent {};

using Event = std::variant<KeyDownEvent, ExposeEvent, CloseEvent>;

struct WindowSettings {
    std::string Caption;
    // Names the window's class and the entry on the task bar after the application's title.
    std::string ClassName;
    std::string IconName;
    TColor Color = clBtnFace;
    int Left = 0;
    int Top = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    const TIcon* Icon = nullptr;
    // Gives what the frame adds to the client area on each side (Left, Top, Right, Bottom), at
    // scale 1, so that a desktop can place the whole window.
    TRect Frame;
};

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;

    virtual Millis Now() = 0;
    // Returns the next event, or none once `deadline` has come; without a deadline it waits.
    virtual std::optional<Event> WaitEvent(std::optional<Millis> deadline) = 0;

    // Opens the one window, not yet shown and fixed in size for the user; the canvas it returns
    // lives as long as the window.
    virtual WindowCanvas& OpenWindow(const WindowSettings& settings) = 0;
    virtual void ResizeClient(int width, int height) = 0;
    virtual void Show() = 0;
    // Puts what was drawn in these parts of the canvas on the screen.
    virtual void Present(std::span<const TRect> rects) = 0;
};

}  // namespace forms
