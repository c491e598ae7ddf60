// SPDX-License-Identifier: MIT
// The window's own title bar, where the compositor draws none: the caption on the classic
// active or inactive colour and a close box at the right, drawn in device pixels at the
// buffer's whole scale, so that the caption's glyphs are as sharp at 3 as at 1. It is the top
// of the window's picture, above the client area, as tall as the frame model's top.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/drawing/pixel_buffer.hpp"
#include "forms/drawing/text_renderer.hpp"

namespace forms {

class TitleBar {
  public:
    // In canvas pixels, which the scale makes blocks of device pixels.
    static constexpr int kHeight = 22;

    enum class Part { None, Caption, CloseBox };

    explicit TitleBar(std::string caption);
    ~TitleBar();
    TitleBar(const TitleBar&) = delete;
    TitleBar& operator=(const TitleBar&) = delete;

    // A bar `width` canvas pixels wide, drawn at `scale` device pixels a canvas pixel, when its
    // pixels are first asked for.
    void Resize(int width, int scale);
    // The part under a point in canvas pixels from the bar's top left.
    Part At(double x, double y) const;
    // Each returns whether the look changed, and so the pixels.
    bool SetActive(bool active);
    bool SetCloseLit(bool lit);

    // The bar in device pixels (0x00RRGGBB words), as it looks now; drawn here if it changed.
    const PixelBuffer& Pixels();

  private:
    TRect CloseBox() const;
    void Draw();

    std::string caption_;
    int width_ = 0;
    int scale_ = 1;
    bool active_ = true;
    bool closeLit_ = false;
    bool drawn_ = false;
    std::unique_ptr<TextRenderer> text_;
    std::vector<std::uint32_t> pixels_;
    PixelBuffer buffer_;
};

}  // namespace forms
