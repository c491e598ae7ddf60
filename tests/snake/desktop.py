# SPDX-License-Identifier: MIT
"""A virtual X server of a test's own, with the tools to look at and talk to a window on it."""

import ctypes
import os
import re
import subprocess
import time


class VirtualDesktop:
    """Xvfb on a free display, no window manager; stopped on exit."""

    WIDTH, HEIGHT = 1024, 768

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{self.WIDTH}x{self.HEIGHT}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        return self

    def __exit__(self, *exc):
        # A stop signal that comes just as the server goes to sleep can be lost, and then it
        # sleeps on: say it again, and in the end make it go.
        for _ in range(5):
            self.server.terminate()
            try:
                self.server.wait(timeout=2)
                return
            except subprocess.TimeoutExpired:
                pass
        self.server.kill()
        self.server.wait()

    def tool(self, *args, timeout=10):
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              timeout=timeout, check=True).stdout

    def find_window(self, name, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                   env=self.env, capture_output=True, text=True, timeout=10)
            if found.stdout.split():
                return int(found.stdout.split()[0])
            time.sleep(0.05)
        raise AssertionError(f"no window named {name!r} appeared")

    def geometry(self, window):
        info = self.tool("xwininfo", "-id", str(window))
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def screenshot(self):
        return Screenshot(subprocess.run(
            ["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env,
            capture_output=True, timeout=20, check=True).stdout, self.WIDTH, self.HEIGHT)

    def pixels(self):
        """A connection for reading single pixels of the screen, far quicker than a screenshot."""
        return ScreenPixels(self.display)

    def press(self, window, key):
        self.tool("xdotool", "windowfocus", "--sync", str(window))
        self.tool("xdotool", "key", key)

    def close(self, window):
        """Asks the window to close, as a window manager's close box does."""
        x11 = xlib()

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        display = x11.XOpenDisplay(self.display.encode())
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
        x11.XCloseDisplay(display)


def xlib():
    """libX11, with the signatures of the calls made here."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


class ScreenPixels:
    """Pixels of the screen of a 24-bit TrueColor display, one round trip each."""

    ALL_PLANES, Z_PIXMAP = 0xFFFFFFFF, 2

    def __init__(self, display):
        self.x11 = xlib()
        self.connection = self.x11.XOpenDisplay(display.encode())
        self.root = self.x11.XDefaultRootWindow(self.connection)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.x11.XCloseDisplay(self.connection)

    def at(self, x, y):
        image = self.x11.XGetImage(self.connection, self.root, x, y, 1, 1, self.ALL_PLANES,
                                   self.Z_PIXMAP)
        value = self.x11.XGetPixel(image, 0, 0)
        self.x11.XDestroyImage(image)
        return (value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF)


class Screenshot:
    def __init__(self, rgb, width, height):
        self.rgb = rgb
        self.width = width
        self.height = height

    def save_png(self, path, left, top, width, height):
        """Writes a part of this very picture to a PNG file."""
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8",
                        "rgb:-", "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                        "-strip", f"png:{path}"], input=self.rgb, timeout=20, check=True)

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def find(self, colour, left, top, right, bottom):
        """The pixels of one colour within a rectangle (right and bottom exclusive)."""
        return [(x, y) for y in range(top, bottom) for x in range(left, right)
                if self.pixel(x, y) == colour]
