// SPDX-License-Identifier: MIT
#include "forms/drawing/raster_canvas.hpp"

#include <cstdlib>

#include "forms/drawing/rasterizer.hpp"

namespace forms {

// Each drawing call passes the bound buffer and the clip list to the rasterizer or the text
// renderer, then records the touched area as damage until TakeDamage collects it. Clip rectangles
// are kept inside the buffer, as the rasterizer requires. A subclass has to call Bind before
// drawing can reach any pixels.
RasterCanvas::RasterCanvas() = default;
RasterCanvas::~RasterCanvas() = default;

// The buffer is set first because Unclip reads its bounds; a clip kept from a larger surface could
// reach past the new one.
void RasterCanvas::Bind(const PixelBuffer& buffer) {
    buffer_ = buffer;
    Unclip();
}

// If no rectangle overlaps the buffer, the list stays empty and nothing is drawn until the next
// ClipTo or Unclip.
void RasterCanvas::ClipTo(std::span<const TRect> rects) {
    clip_.clear();
    for (const TRect& rect : rects) {
        const TRect inside = Intersection(rect, buffer_.Bounds());
        if (!inside.IsEmpty()) clip_.push_back(inside);
    }
}

void RasterCanvas::Unclip() { clip_.assign(1, buffer_.Bounds()); }

void RasterCanvas::Fill(std::span<const TRect> rects, TColor color) {
    for (const TRect& rect : rects) {
        damage_.Add(FillRect(buffer_, clip_, rect, ColorToPixel(color)));
    }
}

void RasterCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
    damage_.Add(DrawEllipse(buffer_, clip_, {X1, Y1, X2, Y2}, ColorToPixel(Pen.Color),
                            ColorToPixel(Brush.Color)));
}

void RasterCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
    damage_.Add(DrawRectangle(buffer_, clip_, {X1, Y1, X2, Y2}, ColorToPixel(Pen.Color),
                              ColorToPixel(Brush.Color)));
}

// Clips to the cell as well, so glyphs that overhang it leave no pixels outside the recorded
// damage.
void RasterCanvas::TextOut(int X, int Y, std::string_view Text) {
    TextRenderer& text = this->Text();
    const TRect cell{X, Y, X + text.Advance(Text), Y + text.CellHeight()};
    std::vector<TRect> inCell;
    for (const TRect& rect : clip_) {
        const TRect part = Intersection(rect, cell);
        if (!part.IsEmpty()) inCell.push_back(part);
    }
    if (inCell.empty()) return;
    const std::uint32_t background = ColorToPixel(Brush.Color);
    TRect drawn;
    // All backgrounds go down before the glyphs, which would otherwise be painted over.
    for (const TRect& part : inCell)
        drawn = Union(drawn, FillRect(buffer_, inCell, part, background));
    text.Draw(buffer_, inCell, X, Y, Text, Font.Color);
    damage_.Add(drawn);
}

// A change of colour alone keeps the renderer, since Draw is given the colour each time.
TextRenderer& RasterCanvas::Text() {
    // Opened on first use: looking up fonts costs more than the first frame may take.
    if (!text_ || textFont_.Name != Font.Name || textFont_.Height != Font.Height) {
        text_ = std::make_unique<TextRenderer>(Font.Name, std::abs(Font.Height));
        textFont_ = Font;
    }
    return *text_;
}

std::vector<TRect> RasterCanvas::TakeDamage() {
    std::vector<TRect> rects = damage_.Rects();
    damage_.Clear();
    return rects;
}

}  // namespace forms
