// SPDX-License-Identifier: MIT
#include "forms/platform/x11/x11_hints.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace forms {

// Writes window manager hints as properties on a window the caller owns; each function stands
// alone and keeps no state.
void AskForCloseBoxOnly(Display* display, ::Window window) {
    struct MotifHints {
        unsigned long flags;
        unsigned long functions;
        unsigned long decorations;
        long inputMode;
        unsigned long status;
    };
    constexpr unsigned long kFunctions = 1, kDecorations = 2;
    constexpr unsigned long kFunctionMove = 4, kFunctionClose = 32;
    constexpr unsigned long kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16;
    // The flags, 1 | 2 = 3, mark the functions and decorations fields as set; the zeros after them
    // go unread.
    MotifHints hints{kFunctions | kDecorations, kFunctionMove | kFunctionClose,
                     kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Format 32 means an array of longs to Xlib, even where a long has 64 bits, hence the struct's
    // five long-sized fields.
    XChangeProperty(display, window, atom, atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
}

void SetClassName(Display* display, ::Window window, const std::string& className) {
    // XClassHint wants mutable char pointers, so a copy supplies them; it serves as both instance
    // and class name.
    std::string name = className;
    XClassHint hint{name.data(), name.data()};
    XSetClassHint(display, window, &hint);
}

void SetIconName(Display* display, ::Window window, const std::string& name) {
    XSetIconName(display, window, name.c_str());
    // The UTF-8 property is counted in bytes, without the terminating null.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name.data()),
                    static_cast<int>(name.size()));
}

}  // namespace forms
