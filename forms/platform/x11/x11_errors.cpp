// SPDX-License-Identifier: MIT
#include "forms/platform/x11/x11_errors.hpp"

#include <X11/Xproto.h>

namespace forms {

namespace {

// Filters Xlib errors through one process-wide handler, which drops those of a vanished window and
// forwards the rest to the handler it replaced.
XErrorHandler defaultErrorHandler = nullptr;
::Window watchedWindow = 0;

int PassErrorsOfAGoneWindow(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        watchedWindow != 0 && error->resourceid == watchedWindow)
        return 0;
    return defaultErrorHandler != nullptr ? defaultErrorHandler(display, error) : 0;
}

}  // namespace

void IgnoreErrorsOfAGoneWindow() {
    // A second installation would get this very handler back as the previous one, and forwarding
    // would then recurse without end.
    if (defaultErrorHandler == nullptr)
        defaultErrorHandler = XSetErrorHandler(PassErrorsOfAGoneWindow);
}

void WatchWindowForErrors(::Window window) { watchedWindow = window; }

}  // namespace forms
