// SPDX-License-Identifier: MIT
// Shows the canvas on an X window of any TrueColor depth: the changed parts are converted to the
// window's visual, each canvas pixel made a block of scale x scale, and put on the window in
// bands of a few rows, so that what is kept besides the canvas stays small at any scale.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <span>
#include <vector>

#include "forms/drawing/pixel_buffer.hpp"
#include "forms/drawing/pixel_layout.hpp"

namespace forms {

class X11Presenter {
  public:
    // Throws DisplayUnavailable when the window's visual is not one of TrueColor.
    X11Presenter(Display* display, ::Window window, int scale);
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    int Scale() const { return scale_; }
    // The window pixel for a 0x00RRGGBB word.
    unsigned long PixelOf(std::uint32_t rgb) const { return EncodePixel(rgb, layout_); }
    // Puts these parts of `canvas` on the window, at `scale` times their place and size.
    void Present(const PixelBuffer& canvas, std::span<const TRect> rects);

  private:
    static constexpr int kBandRows = 16;  // canvas rows

    void Fit(int canvasWidth);

    Display* display_;
    ::Window window_;
    int scale_;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    PixelLayout layout_;
    GC gc_ = nullptr;
    std::vector<std::byte> pixels_;
    XImage* image_ = nullptr;
};

}  // namespace forms
