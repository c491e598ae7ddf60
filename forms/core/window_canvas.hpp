// SPDX-License-Identifier: MIT
// The canvas of a window as the message loop holds it: the game draws on it through TCanvas, and
// the loop clips a paint to the exposed parts, fills them first, and takes what was drawn to show
// it. The window system hands one over when it opens the window, so the loop never meets the
// concrete canvas that the platform chose.
#pragma once

#include <span>
#include <vector>

#include "forms/core/canvas.hpp"
#include "forms/core/color.hpp"
#include "forms/core/rect.hpp"

namespace forms {

class WindowCanvas : public TCanvas {
  public:
    // Lets drawing reach only these parts of the window (cut to it) until Unclip.
    virtual void ClipTo(std::span<const TRect> rects) = 0;
    virtual void Unclip() = 0;
    // Paints the clipped area of `rects` in `color`, as the toolkit does before a paint.
    virtual void Fill(std::span<const TRect> rects, TColor color) = 0;
    // Returns what was drawn since the last call, to be shown.
    virtual std::vector<TRect> TakeDamage() = 0;
};

}  // namespace forms
