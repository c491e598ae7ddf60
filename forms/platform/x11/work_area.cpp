// SPDX-License-Identifier: MIT
#include "forms/platform/x11/work_area.hpp"

#include <X11/Xatom.h>

namespace forms {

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
