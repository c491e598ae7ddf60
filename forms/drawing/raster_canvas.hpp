// SPDX-License-Identifier: MIT
// The canvas over a 32-bit surface that its subclass provides: shapes from the rasterizer, text
// from cairo, everything clipped to the current clip rectangles and recorded as damage.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "canvas.hpp"
#include "damage.hpp"
#include "pixel_buffer.hpp"
#include "text_renderer.hpp"

namespace forms {

class RasterCanvas : public TCanvas {
  public:
    RasterCanvas();
    ~RasterCanvas() override;

    void Ellipse(int X1, int Y1, int X2, int Y2) override;
    void Rectangle(int X1, int Y1, int X2, int Y2) override;
    void TextOut(int X, int Y, std::string_view Text) override;

    // Drawing reaches only these parts of the surface (cut to it) until Unclip.
    void ClipTo(std::span<const TRect> rects);
    void Unclip();
    // Paints the clipped area of `rects` in `color`, as the toolkit does before a paint.
    void Fill(std::span<const TRect> rects, TColor color);

    const PixelBuffer& Buffer() const { return buffer_; }
    // What was drawn since the last call, to be shown.
    std::vector<TRect> TakeDamage();

  protected:
    // The subclass hands over its surface, at first and whenever it changes; drawing is unclipped.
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
