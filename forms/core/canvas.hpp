// SPDX-License-Identifier: MIT
// Declares the canvas a form draws on: a solid brush, a 1-pixel solid pen and a font, kept from
// one drawing call to the next, and the three drawing calls the game needs. It lives in core/
// because the toolkit hands it to the game and drawing/ implements it. Coordinates are client
// pixels.
#pragma once

#include <string>
#include <string_view>

#include "forms/core/color.hpp"

namespace forms {

struct TBrush {
    TColor Color = clBtnFace;
};

struct TPen {
    TColor Color = RGB(0, 0, 0);
};

// `Height` as the toolkit writes it, negative for a character height in pixels; this layer takes
// its magnitude as the character height.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    TColor Color = clWindowText;
};

class TCanvas {
  public:
    virtual ~TCanvas() = default;

    TBrush Brush;
    TPen Pen;
    TFont Font;

    // The ellipse inscribed in the box from (X1, Y1) to (X2, Y2), right and bottom exclusive.
    virtual void Ellipse(int X1, int Y1, int X2, int Y2) = 0;
    // The rectangle with corners (X1, Y1) and (X2, Y2), right and bottom exclusive.
    virtual void Rectangle(int X1, int Y1, int X2, int Y2) = 0;
    // UTF-8 text in the font's colour, its cell's top left at (X, Y), on the brush colour.
    virtual void TextOut(int X, int Y, std::string_view Text) = 0;
};

}  // namespace forms
