// SPDX-License-Identifier: MIT
#include "forms/platform/placement/window_placement.hpp"

#include <algorithm>
#include <cmath>

namespace forms {

namespace {

constexpr double kDesignDpi = 96;
// Far beyond any screen, as on Wayland; keeps a wild value from asking for a window no server
// can make.
constexpr int kMaxScale = 8;

}  // namespace

int ScaleFromDpi(double dpi) {
    if (!std::isfinite(dpi)) return 1;
    // Clamped before it is rounded: a value beyond a long has no rounding that is defined.
    return static_cast<int>(std::lround(std::clamp(dpi / kDesignDpi, 1.0, double{kMaxScale})));
}

Placement PlaceWindow(int desktopScale, const TRect& window, const TRect& workArea) {
    const int width = window.Right - window.Left;
    const int height = window.Bottom - window.Top;
    const int areaWidth = workArea.Right - workArea.Left;
    const int areaHeight = workArea.Bottom - workArea.Top;
    int scale = std::max(desktopScale, 1);
    while (scale > 1 && (width * scale > areaWidth || height * scale > areaHeight)) --scale;
    // Pushed back from the far edges first, then from the near ones, which win where the window
    // is too large: the close box stays at the right, the title bar at the top.
    const int left =
        std::min(std::max(window.Left * scale, workArea.Left), workArea.Right - width * scale);
    const int top =
        std::max(std::min(window.Top * scale, workArea.Bottom - height * scale), workArea.Top);
    return {scale, left, top};
}

}  // namespace forms
