// SPDX-License-Identifier: MIT
// Implements the window's canvas over a 32-bit surface that its subclass provides: shapes from
// the rasterizer, text from the text renderer, everything clipped to the current clip rectangles
// and recorded as damage.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "forms/core/window_canvas.hpp"
#include "forms/drawing/damage.hpp"
#include "forms/drawing/pixel_buffer.hpp"
#include "forms/drawing/text_renderer.hpp"

namespace forms {

class RasterCanvas : public WindowCanvas {
  public:
    RasterCanvas();
    ~RasterCanvas() override;

    void Ellipse(int X1, int Y1, int X2, int Y2) override;
    void Rectangle(int X1, int Y1, int X2, int Y2) override;
    void TextOut(int X, int Y, std::string_view Text) override;

    void ClipTo(std::span<const TRect> rects) override;
    void Unclip() override;
    void Fill(std::span<const TRect> rects, TColor color) override;
    std::vector<TRect> TakeDamage() override;

    const PixelBuffer& Buffer() const { return buffer_; }

  protected:
    // Takes the subclass's surface, at first and whenever it changes, and unclips drawing.
    void Bind(const PixelBuffer& buffer);

  private:
    TextRenderer& Text();

    PixelBuffer buffer_;
    std::vector<TRect> clip_;
    Damage damage_;
    std::unique_ptr<TextRenderer> text_;
    TFont textFont_;
};

}  // namespace forms
