// SPDX-License-Identifier: MIT
// Shows the canvas on a Win32 window: the changed parts, each canvas pixel made a block of
// scale x scale, go through a DIB section of a few rows at a time and are put on the window with
// BitBlt, so that what is kept besides the canvas stays small at any scale.
#pragma once

#include <span>

#include "forms/drawing/pixel_buffer.hpp"
#include "forms/drawing/win32_gdi.hpp"

namespace forms {

class Win32Presenter {
  public:
    explicit Win32Presenter(HWND window) : window_(window) {}
    ~Win32Presenter();
    Win32Presenter(const Win32Presenter&) = delete;
    Win32Presenter& operator=(const Win32Presenter&) = delete;

    int Scale() const { return scale_; }
    void SetScale(int scale);
    // Puts these parts of `canvas` on the window, at `scale` times their place and size.
    void Present(const PixelBuffer& canvas, std::span<const TRect> rects);
    // The canvas pixels that cover a part of the window.
    TRect ToCanvas(const RECT& part) const;

  private:
    static constexpr int kBandRows = 16;  // canvas rows

    void Fit(int canvasWidth);
    void Release();

    HWND window_;
    int scale_ = 1;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    std::byte* bits_ = nullptr;
    int bandWidth_ = 0;  // window pixels
};

}  // namespace forms
