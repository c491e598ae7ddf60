// SPDX-License-Identifier: MIT
// Text in one font, drawn into a 32-bit surface: with cairo on Linux, where the font is looked up
// with fontconfig and a bitmap face is used at its strike for the asked character height, never
// scaled; with GDI on Windows, in the system's own face.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "forms/core/color.hpp"
#include "forms/core/rect.hpp"
#include "forms/drawing/pixel_buffer.hpp"

namespace forms {

class TextRenderer {
  public:
    // Falls back to the desktop's default sans face at `characterHeight` when `family` is missing.
    TextRenderer(const std::string& family, int characterHeight);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    int CellHeight() const;
    int Advance(std::string_view text) const;

    // Draws the glyphs only; the caller paints the cell's background.
    void Draw(const PixelBuffer& buffer, std::span<const TRect> clip, int x, int y,
              std::string_view text, TColor color);

  private:
    struct Face;
    std::unique_ptr<Face> face_;
};

}  // namespace forms
