# SPDX-License-Identifier: MIT
"""A client connection of the test's own to an X server: keys, clicks and pointer moves as the
devices would give them (XTEST), client messages to windows and the window manager, the news of
a window coming into sight, and pictures of the screen."""

import ctypes
import select
import time

from programs import stopped
from screenshot import Screenshot
from xlib_binding import IGNORE_ERRORS, SetWindowAttributes, WindowAttributes, XEvent, xlib, xtest

X11, XTST = xlib(), xtest()


def screenshot_of(image, scale):
    """Returns the Screenshot of an XImage that XGetImage made."""
    data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    masks = (image.red_mask, image.green_mask, image.blue_mask)
    return Screenshot(data, image.width, image.height, image.bytes_per_line, image.bits_per_pixel,
                      masks, image.byte_order == 1, scale)


class XConnection:
    """A client connection of the test's own to the X server `display` (":1")."""

    ALL_PLANES, Z_PIXMAP = 0xFFFFFFFF, 2
    CW_OVERRIDE_REDIRECT = 1 << 9
    CREATE_NOTIFY, VISIBILITY_NOTIFY = 16, 15
    VISIBILITY_CHANGE = 1 << 16
    FULLY_OBSCURED, IS_VIEWABLE = 2, 2
    CLIENT_MESSAGE = 33
    SUBSTRUCTURE_REDIRECT, SUBSTRUCTURE_NOTIFY = 1 << 20, 1 << 19
    REVERT_TO_PARENT = 2

    def __init__(self, display):
        self.x11 = X11
        # A window can go between two requests about it; the default handler would end the test.
        self.x11.XSetErrorHandler(IGNORE_ERRORS)
        self.connection = self.x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise RuntimeError(f"cannot open {display}")
        self.root = self.x11.XDefaultRootWindow(self.connection)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.x11.XCloseDisplay(self.connection)

    def atom(self, name):
        return self.x11.XInternAtom(self.connection, name.encode(), 0)

    def resize(self, window, width, height):
        """Asks for another size of the window, as a program of the desktop may. When this
        returns, the server has made it so, or passed the request on to the window manager."""
        self.x11.XResizeWindow(self.connection, window, width, height)
        self.x11.XSync(self.connection, 0)

    def press(self, window, key):
        """Gives `window` the keyboard and types `key` (a keysym name such as "Down") there. When
        this returns, the server has sent the key on to the window's program, so that a program
        held still finds it waiting when it goes on."""
        self.focus(window)
        self.type(key)

    def focus(self, window):
        self.x11.XSetInputFocus(self.connection, window, self.REVERT_TO_PARENT, 0)

    def type(self, key):
        """Types `key` into the window that has the keyboard; returns as `press` does."""
        self.key(key, True)
        self.key(key, False)
        self.sync()

    def key(self, key, down):
        """Presses or lets go of `key` (a keysym name), as if typed."""
        keycode = self.x11.XKeysymToKeycode(self.connection, self.x11.XStringToKeysym(key.encode()))
        if not keycode:
            raise ValueError(f"no key gives {key!r}")
        XTST.XTestFakeKeyEvent(self.connection, keycode, down, 0)

    def button(self, down, number=1):
        """Presses or lets go of a pointer button (the first unless told), as if clicked."""
        XTST.XTestFakeButtonEvent(self.connection, number, down, 0)

    def move_pointer(self, x, y):
        """Moves the pointer to this pixel of the screen, as if the mouse were moved there."""
        XTST.XTestFakeMotionEvent(self.connection, -1, x, y, 0)

    def sync(self):
        """Returns once the server has done all asked of it before. Asks twice: the server
        writes what the first answer's requests gave other programs in the same pass as that
        answer, and may write the answer first; the second comes after that pass is through."""
        self.x11.XSync(self.connection, 0)
        self.x11.XSync(self.connection, 0)

    def send_client_message(self, to, window, message, data):
        event = XEvent()
        event.xclient.type = self.CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self.atom(message)
        event.xclient.format = 32
        for i, value in enumerate(data):
            event.xclient.data[i] = value
        mask = 0 if to == window else self.SUBSTRUCTURE_REDIRECT | self.SUBSTRUCTURE_NOTIFY
        self.x11.XSendEvent(self.connection, to, 0, mask, ctypes.byref(event))
        self.x11.XFlush(self.connection)

    def cover(self, left, top, width, height):
        """Lays a window of the test's own over this part of the screen, then takes it away: the
        server asks whatever was under it to paint that part again."""
        window = self.x11.XCreateSimpleWindow(self.connection, self.root, left, top, width,
                                              height, 0, 0, 0)
        attributes = SetWindowAttributes(override_redirect=1)
        self.x11.XChangeWindowAttributes(self.connection, window, self.CW_OVERRIDE_REDIRECT,
                                         ctypes.byref(attributes))
        self.x11.XMapWindow(self.connection, window)
        self.x11.XSync(self.connection, 0)
        time.sleep(0.2)
        self.x11.XDestroyWindow(self.connection, window)
        self.x11.XSync(self.connection, 0)

    def first_sight(self, start, width, height, scale, timeout=10, attempts=5):
        """Starts a program with `start` and reads its window of `width` x `height` the moment the
        server first shows it, the program held still by SIGSTOP while the picture is read. A run
        in which the program shows its window before the watch is on it (it runs on until the
        news of the new window arrives here) proves nothing, so it is started again."""
        for _ in range(attempts):
            self.x11.XSelectInput(self.connection, self.root, self.SUBSTRUCTURE_NOTIFY)
            self.x11.XSync(self.connection, 0)
            process = start()
            shot = self._first_picture(process, width, height, scale, timeout)
            if shot is not None:
                return process, shot
            process.kill()
            process.wait()
            # The news of the killed run's window would mislead the next run.
            time.sleep(0.2)
            self.x11.XSync(self.connection, 1)
        raise AssertionError("the window was shown before it could be watched, every time")

    def _first_picture(self, process, width, height, scale, timeout):
        """Returns the window's picture when it first comes into sight, or None when it was
        already shown before the watch was set on it."""
        event = XEvent()
        attributes = WindowAttributes()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.x11.XPending(self.connection):
                select.select([self.x11.XConnectionNumber(self.connection)], [], [], 0.1)
                continue
            self.x11.XNextEvent(self.connection, ctypes.byref(event))
            window = event.any.window if event.any.type == self.VISIBILITY_NOTIFY else \
                event.any.second
            if event.any.type == self.CREATE_NOTIFY:
                # Held still, it cannot show the new window before the watch is set on it.
                with stopped(process):
                    self.x11.XSelectInput(self.connection, window, self.VISIBILITY_CHANGE)
                    self.x11.XSync(self.connection, 0)
                    self.x11.XGetWindowAttributes(self.connection, window,
                                                  ctypes.byref(attributes))
                if attributes.map_state == self.IS_VIEWABLE and \
                        (attributes.width, attributes.height) == (width, height):
                    return None
            elif event.any.type == self.VISIBILITY_NOTIFY and \
                    event.any.second & 0xFFFFFFFF != self.FULLY_OBSCURED:
                with stopped(process):
                    self.x11.XGetWindowAttributes(self.connection, window,
                                                  ctypes.byref(attributes))
                    if (attributes.width, attributes.height) == (width, height):
                        return self.grab(0, 0, width, height, scale, window)
        raise AssertionError("no window of the size came into sight")

    def grab(self, left, top, width, height, scale=1, drawable=None):
        """Returns a part of the screen (or of a window) as it stands."""
        image = self.x11.XGetImage(self.connection, drawable or self.root, left, top, width,
                                   height, self.ALL_PLANES, self.Z_PIXMAP)
        if not image:
            raise AssertionError("the picture could not be read")
        try:
            return screenshot_of(image.contents, scale)
        finally:
            self.x11.XDestroyImage(image)


class ScreenPixels(XConnection):
    """Reads single pixels of the screen, one round trip each."""

    def at(self, x, y):
        return self.grab(x, y, 1, 1).physical(0, 0)
