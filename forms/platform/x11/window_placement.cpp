// SPDX-License-Identifier: MIT
#include "forms/platform/x11/window_placement.hpp"

#include <X11/Xatom.h>

#include <algorithm>

namespace forms {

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

TRect WorkArea(Display* display) {
    const int screen = DefaultScreen(display);
    TRect area{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
    if (XGetWindowProperty(display, DefaultRootWindow(display), workArea, 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4) {
        // Xlib hands 32-bit items over as longs.
        const long* value = reinterpret_cast<const long*>(data);
        const TRect announced{static_cast<int>(value[0]), static_cast<int>(value[1]),
                              static_cast<int>(value[0] + value[2]),
                              static_cast<int>(value[1] + value[3])};
        if (!announced.IsEmpty()) area = announced;
    }
    if (data != nullptr) XFree(data);
    return area;
}

}  // namespace forms
