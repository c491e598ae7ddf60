# SPDX-License-Identifier: MIT
"""A virtual X server of a test's own, with the tools to look at and talk to a window on it.

The kind of desktop comes from the environment unless a test names it: SNAKE_DEPTH (bits per
pixel of the screen, 24 by default), SNAKE_DPI (Xft.dpi in the X resources, none by default) and
SNAKE_WM (openbox or metacity; none by default)."""

import array
import contextlib
import ctypes
import os
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

# The programs as ./test builds them, unless the environment names others (the autopkgtests name
# the installed game).
BUILT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "release",
                     "bin")
SNAKE = os.environ.get("SNAKE") or os.path.join(BUILT, "snake")
WINDOW_MANAGERS = ("openbox", "metacity")


class VirtualDesktop:
    """Xvfb on a free display, with the screen depth, resources and window manager asked for;
    stopped on exit."""

    def __init__(self, depth=None, dpi=None, wm=None, size=None):
        self.depth = int(depth or os.environ.get("SNAKE_DEPTH") or 24)
        self.dpi = dpi or os.environ.get("SNAKE_DPI") or None
        self.wm = wm if wm is not None else os.environ.get("SNAKE_WM") or None
        # The integer scale the game should take from Xft.dpi.
        self.scale = max(1, round(float(self.dpi) / 96)) if self.dpi else 1
        self.width, self.height = (1024, 768) if self.scale == 1 else (2048, 1536)
        if size:
            self.width, self.height = size
        self.manager = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{self.width}x{self.height}x{self.depth}", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        try:
            if self.dpi:
                subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {self.dpi}\n",
                               env=self.env, text=True, timeout=10, check=True)
            if self.wm:
                self.start_window_manager()
        except BaseException:
            self.__exit__()
            raise
        return self

    def start_window_manager(self):
        assert self.wm in WINDOW_MANAGERS, self.wm
        self.manager = subprocess.Popen([self.wm], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while "window id" not in self.tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"):
            if time.monotonic() > deadline or self.manager.poll() is not None:
                raise RuntimeError(f"{self.wm} did not start")
            time.sleep(0.05)

    def __exit__(self, *exc):
        if self.manager is not None and self.manager.poll() is None:
            self.manager.kill()
            self.manager.wait()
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

    def find_window(self, name, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                   env=self.env, capture_output=True, text=True, timeout=10)
            if found.stdout.split():
                return int(found.stdout.split()[0])
            time.sleep(0.05)
        raise AssertionError(f"no window named {name!r} appeared")

    def geometry(self, window):
        """The client area's place and size on the screen, in screen pixels."""
        info = self.tool("xwininfo", "-id", str(window))
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def frame_extents(self, window):
        """What the window manager's frame adds left, right, above and below; none without one."""
        said = self.tool("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
        numbers = [int(n) for n in re.findall(r"\d+", said.split("=", 1)[-1])]
        return tuple(numbers) if "=" in said and len(numbers) == 4 else (0, 0, 0, 0)

    def screenshot(self, window):
        """The window's client area as it stands on the screen, read in canvas pixels (blocks of
        the scale); `physical` reads single screen pixels."""
        left, top, width, height = self.geometry(window)
        with self.pixels() as pixels:
            return pixels.grab(left, top, width, height, self.scale)

    def pixels(self):
        """A connection for reading parts of the screen, far quicker than a screenshot."""
        return ScreenPixels(self.display)

    def press(self, window, key):
        """Types `key` into the window; see XConnection.press."""
        with XConnection(self.display) as x:
            x.press(window, key)

    def close(self, window):
        """Asks the window to close: through the window manager's close action where there is
        one, else as a close box does."""
        with XConnection(self.display) as x:
            if self.wm:
                x.send_client_message(x.root, window, "_NET_CLOSE_WINDOW", [0, 2])
            else:
                x.send_client_message(window, window, "WM_PROTOCOLS",
                                      [x.atom("WM_DELETE_WINDOW"), 0])

    def maximize(self, window):
        """Asks the window manager to maximize the window both ways."""
        with XConnection(self.display) as x:
            x.send_client_message(x.root, window, "_NET_WM_STATE",
                                  [1, x.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                   x.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2])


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
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.c_void_p]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XChangeWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                            ctypes.c_void_p]
    x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    return x11


def xtest():
    """libXtst, which makes the server take a key as if it were typed."""
    library = ctypes.cdll.LoadLibrary("libXtst.so.6")
    library.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                          ctypes.c_ulong]
    library.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                             ctypes.c_ulong]
    library.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                             ctypes.c_int, ctypes.c_ulong]
    return library


class SetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("cursor", ctypes.c_ulong)]


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


IGNORE_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
    lambda display, error: 0)


@contextlib.contextmanager
def stopped(process):
    """Holds the process still (SIGSTOP) for a moment."""
    os.kill(process.pid, signal.SIGSTOP)
    try:
        yield
    finally:
        os.kill(process.pid, signal.SIGCONT)


class GameProcess:
    """The game's process (`self.process`, its standard error a pipe), as a test ends it."""

    def ended(self, timeout=20):
        """The exit code and what the program said on standard error."""
        _, said = self.process.communicate(timeout=timeout)
        return self.process.returncode, said.decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    """Only the leading fields every event shares, and room for the largest."""

    class Any(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("second", ctypes.c_ulong)]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    _fields_ = [("any", Any), ("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


class XConnection:
    """A client connection of the test's own."""

    ALL_PLANES, Z_PIXMAP = 0xFFFFFFFF, 2
    CW_OVERRIDE_REDIRECT = 1 << 9
    CREATE_NOTIFY, VISIBILITY_NOTIFY = 16, 15
    VISIBILITY_CHANGE = 1 << 16
    FULLY_OBSCURED, IS_VIEWABLE = 2, 2
    CLIENT_MESSAGE = 33
    SUBSTRUCTURE_REDIRECT, SUBSTRUCTURE_NOTIFY = 1 << 20, 1 << 19
    REVERT_TO_PARENT = 2

    def __init__(self, display):
        self.x11 = xlib()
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
        xtest().XTestFakeKeyEvent(self.connection, keycode, down, 0)

    def button(self, down):
        """Presses or lets go of the first pointer button, as if clicked."""
        xtest().XTestFakeButtonEvent(self.connection, 1, down, 0)

    def move_pointer(self, x, y):
        """Moves the pointer to this pixel of the screen, as if the mouse were moved there."""
        xtest().XTestFakeMotionEvent(self.connection, -1, x, y, 0)

    def sync(self):
        """Returns once the server has done all asked of it before. Twice over: the server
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
        """The window's picture when it first comes into sight, or None when it was already
        shown before the watch was set on it."""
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
        """A part of the screen (or of a window) as it stands."""
        image = self.x11.XGetImage(self.connection, drawable or self.root, left, top, width,
                                   height, self.ALL_PLANES, self.Z_PIXMAP)
        if not image:
            raise AssertionError("the picture could not be read")
        try:
            return Screenshot(image.contents, scale)
        finally:
            self.x11.XDestroyImage(image)


class ScreenPixels(XConnection):
    """Reads single pixels of the screen, one round trip each."""

    def at(self, x, y):
        return self.grab(x, y, 1, 1).physical(0, 0)


class Channel:
    """One colour channel of a TrueColor pixel, read as its top eight bits."""

    def __init__(self, mask):
        self.shift = (mask & -mask).bit_length() - 1
        self.bits = bin(mask).count("1")
        self.mask = mask

    def read(self, pixel):
        value = (pixel & self.mask) >> self.shift
        return value >> (self.bits - 8) if self.bits >= 8 else value << (8 - self.bits)

    def encode(self, value):
        """The bits of an 8-bit value in this channel, its top bits repeated where it is wider."""
        wide = value << (self.bits - 8) | value >> (16 - self.bits) if self.bits > 8 else \
            value >> (8 - self.bits)
        return wide << self.shift

    def quantize(self, value):
        """What a screen of this channel's width keeps of an 8-bit value."""
        return value if self.bits >= 8 else value >> (8 - self.bits) << (8 - self.bits)


class Screenshot:
    """A picture of the screen of any TrueColor depth, read in the canvas pixels of `scale`."""

    def __init__(self, image, scale):
        self.width, self.height, self.scale = image.width, image.height, scale
        self.channels = [Channel(image.red_mask), Channel(image.green_mask),
                         Channel(image.blue_mask)]
        size = image.bits_per_pixel // 8
        data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
        words = memoryview(data).cast({2: "H", 4: "I"}[size])
        if image.byte_order != (0 if sys.byteorder == "little" else 1):
            words = array.array(words.format, words)
            words.byteswap()
        self.words = words
        self.stride = image.bytes_per_line // size
        self.columns = self.width // scale
        self._canvas = None
        self.decoded = {}
        self.distinct = None

    @property
    def canvas(self):
        """The top left pixel of every block, row by row: what the canvas shows. Gathered when
        first asked for, since a large picture takes a while."""
        if self._canvas is None:
            self._canvas = []
            for y in range(self.height // self.scale):
                start = y * self.scale * self.stride
                self._canvas.extend(
                    self.words[start:start + self.columns * self.scale:self.scale])
        return self._canvas

    def decode(self, word):
        if word not in self.decoded:
            self.decoded[word] = tuple(channel.read(word) for channel in self.channels)
        return self.decoded[word]

    def colour(self, rgb):
        """An 8-bit colour as this screen shows it."""
        return tuple(channel.quantize(value) for channel, value in zip(self.channels, rgb))

    def physical(self, x, y):
        return self.decode(self.words[y * self.stride + x])

    def first(self, colour):
        """The first physical pixel of this colour, row by row, or None: a search of the raw
        pixels, far quicker than `find` on a large picture."""
        word = sum(channel.encode(value) for channel, value in zip(self.channels, colour))
        size = self.words.itemsize
        data = self.words.tobytes()
        # Only the bytes that hold channels are compared: the others may hold anything.
        mask = sum(channel.mask for channel in self.channels).to_bytes(size, sys.byteorder)
        held = [i for i in range(size) if mask[i]]
        wanted = word.to_bytes(size, sys.byteorder)[held[0]:held[-1] + 1]
        at = data.find(wanted, held[0])
        while at >= 0 and (at - held[0]) % size:
            at = data.find(wanted, at + 1)
        at -= held[0]
        if at < 0:
            return None
        return (at // size % self.stride, at // size // self.stride)

    def pixel(self, x, y):
        """The canvas pixel (x, y): the top left of its block."""
        return self.decode(self.canvas[y * self.columns + x])

    def find(self, colour, left, top, right, bottom):
        """The canvas pixels of one colour within a rectangle (right and bottom exclusive)."""
        shown = self.colour(colour)
        if self.distinct is None:
            self.distinct = set(self.canvas)
        words = {word for word in self.distinct if self.decode(word) == shown}
        right = min(right, self.columns)
        found = []
        for y in range(top, min(bottom, self.height // self.scale)):
            row = self.canvas[y * self.columns + left:y * self.columns + right]
            found.extend((left + x, y) for x, word in enumerate(row) if word in words)
        return found

    def save_png(self, path):
        """Writes this very picture to a PNG file."""
        rgb = bytes(value for y in range(self.height) for x in range(self.width)
                    for value in self.physical(x, y))
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8",
                        "rgb:-", "-strip", f"png:{path}"], input=rgb, timeout=20, check=True)


class WaylandConnection:
    """A Wayland client connection of the test's own, speaking only wl_display.sync."""

    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.next_id = 2  # 1 is the display
        self.unread = b""

    def close(self):
        self.socket.close()

    def sync(self, timeout=30):
        """Returns once the compositor has answered a sync, and once more: it writes to every
        client in one go before it waits again, so after the second answer all it sent in the
        pass of the first, to any client, is in that client's socket."""
        for _ in range(2):
            callback, self.next_id = self.next_id, self.next_id + 1
            self.socket.sendall(struct.pack("=III", 1, 12 << 16, callback))
            self.socket.settimeout(timeout)
            while not self._said_done(callback):
                more = self.socket.recv(4096)
                if not more:
                    raise AssertionError("the compositor hung up on a sync")
                self.unread += more

    def _said_done(self, callback):
        """Reads the messages in hand; whether the callback's done is among them."""
        while len(self.unread) >= 8:
            sender, size_opcode = struct.unpack_from("=II", self.unread)
            size = size_opcode >> 16
            if len(self.unread) < size:
                break
            self.unread = self.unread[size:]
            if sender == callback:
                return True
        return False


class WestonDesktop:
    """weston on an Xvfb of its own, through its X11 back end (the headless one has no seat, and
    SDL cannot start there), at the output scale asked for and with XWayland if asked. The output
    is an X window on the Xvfb: its pixels are the screen, and keys and clicks given to it reach
    the Wayland window under them. `env` runs a program as a Wayland client only, `session_env`
    as a Wayland session starts it (with a live X display in DISPLAY too), `xwayland_env` as an X
    client of XWayland only.

    The back end moves weston's pointer by the X pointer's motion, and sets it where the X
    pointer is only when that enters the output. With the X pointer over the output as weston
    starts, weston's pointer stayed in the output's corner in some runs and lagged the X one
    from then on: so the Xvfb is wider than the output, the X pointer waits beside it until
    weston is up, and every move to a point enters the output afresh."""

    WIDTH, HEIGHT = 1024, 768  # the output in its own (logical) pixels
    BESIDE = 16  # the Xvfb's pixels right of the output, where the pointer waits

    def __init__(self, scale=1, xwayland=False):
        self.scale = scale
        self.xwayland = xwayland
        self.x = VirtualDesktop(size=(self.WIDTH * scale + self.BESIDE, self.HEIGHT * scale))
        self.compositor = None

    def __enter__(self):
        self.x.__enter__()
        try:
            # One connection of each kind for all the test gives: input sent through it is on
            # its way in the order given, and a sync behind it says when it has arrived.
            self.input = XConnection(self.x.display)
            self.away = (self.x.width - 1, self.x.height - 1)
            self.input.move_pointer(*self.away)
            self.input.sync()
            self.runtime = tempfile.TemporaryDirectory(prefix="weston-")
            os.chmod(self.runtime.name, 0o700)
            self.log = os.path.join(self.runtime.name, "weston.log")
            # The shell's animations would show a new window scaled and blended for a while, and
            # somewhere else than where it then stays; its panel has a launcher that a stray
            # click would start a terminal with.
            config = os.path.join(self.runtime.name, "weston.ini")
            with open(config, "w") as ini:
                ini.write("[shell]\nanimation=none\nclose-animation=none\n"
                          "startup-animation=none\nfocus-animation=none\npanel-position=none\n")
            runtime_env = dict(self.x.env, XDG_RUNTIME_DIR=self.runtime.name)
            with open(self.log, "w") as log:
                self.compositor = subprocess.Popen(
                    ["weston", "--backend=x11-backend.so", "--use-pixman", "--socket=wayland-test",
                     f"--width={self.WIDTH}", f"--height={self.HEIGHT}", f"--scale={self.scale}",
                     "--idle-time=0", f"--config={config}"] +
                    (["--xwayland"] if self.xwayland else []),
                    env=runtime_env, stdout=log, stderr=subprocess.STDOUT)
            self._wait_for(lambda: self._said(r"x11 output \S+, window id (\d+)"),
                           "output window")
            self.output = int(self._said(r"x11 output \S+, window id (\d+)"))
            self._wait_for(lambda: os.path.exists(os.path.join(self.runtime.name, "wayland-test")),
                           "socket")
            # The output has the Xvfb's keyboard from the start, before any client: weston
            # takes a focus change of its window for the keyboard leaving it, and then gives
            # the window it had no key it typed until it is activated again.
            self.input.focus(self.output)
            self.input.sync()
            self.origin = self.x.geometry(self.output)[:2]
            if self.origin[0] + self.WIDTH * self.scale > self.away[0]:
                raise RuntimeError(f"weston's output at {self.origin} covers {self.away}")
            self.wayland = WaylandConnection(os.path.join(self.runtime.name, "wayland-test"))
            clean = {k: v for k, v in runtime_env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            self.env = dict(clean, WAYLAND_DISPLAY="wayland-test")
            self.session_env = dict(self.env, DISPLAY=self.x.display)
            if self.xwayland:
                listening = r"xserver listening on display (:\d+)"
                self._wait_for(lambda: self._said(listening), "XWayland display")
                self.xwayland_display = self._said(listening)
                self.xwayland_env = dict(clean, DISPLAY=self.xwayland_display)
                self.xwayland_sync = XConnection(self.xwayland_display)
        except BaseException:
            self.__exit__()
            raise
        return self

    def _said(self, pattern):
        """The first group of what weston's log says, or None while it has not said it."""
        with open(self.log) as log:
            found = re.search(pattern, log.read())
        return found.group(1) if found else None

    def _wait_for(self, condition, what, timeout=10):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline or self.compositor.poll() is not None:
                raise RuntimeError(f"weston did not start: no {what}")
            time.sleep(0.05)

    def __exit__(self, *exc):
        for name in ("xwayland_sync", "wayland", "input"):
            if hasattr(self, name):
                getattr(self, name).close()
        if self.compositor is not None and self.compositor.poll() is None:
            self.compositor.terminate()
            try:
                self.compositor.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.compositor.kill()
                self.compositor.wait()
        self.x.__exit__()
        if hasattr(self, "runtime"):
            self.runtime.cleanup()

    def screenshot(self, left=0, top=0, width=None, height=None, scale=1):
        """The output, or a part of it, as it stands, read in blocks of `scale` pixels."""
        return self.input.grab(left, top, width or self.WIDTH * self.scale,
                               height or self.HEIGHT * self.scale, scale, self.output)

    def passed_on(self):
        """Returns once everything typed and clicked so far has reached the programs it is
        for: the Xvfb has sent it to weston, weston has written it to its Wayland clients and,
        with XWayland, XWayland has sent it on to its X clients. A program held still (SIGSTOP)
        meanwhile finds it waiting when it goes on."""
        self.input.sync()
        self.wayland.sync()
        if self.xwayland:
            self.xwayland_sync.sync()

    def press(self, key):
        """Types `key` (a keysym name) into the window that has weston's keyboard."""
        self.input.type(key)
        self.passed_on()

    def point(self, x, y):
        """Moves the pointer to this physical pixel of the output: from beside the output into
        it a few pixels to the left, which sets weston's pointer there, then on to the pixel, as
        a client's title bar answers to the pointer's motion over it, not to its mere arrival."""
        self.input.move_pointer(*self.away)
        for left in (x - 3, x):
            self.input.move_pointer(self.origin[0] + left, self.origin[1] + y)
        self.passed_on()

    def click(self, x, y):
        """A click of the first button at this physical pixel of the output."""
        self.point(x, y)
        self.input.button(True)
        self.input.button(False)
        self.passed_on()

    def drag_with_super(self, x, y, to_x, to_y):
        """Drags the window under this physical pixel of the output to another, the Super key
        held: weston's own move, in which the window's program takes no part (it may be held
        still meanwhile)."""
        self.point(x, y)
        self.input.key("Super_L", True)
        self.input.button(True)
        for step in (1, 2, 3, 4):
            self.input.move_pointer(self.origin[0] + x + (to_x - x) * step // 4,
                                    self.origin[1] + y + (to_y - y) * step // 4)
        self.input.button(False)
        self.input.key("Super_L", False)
        self.passed_on()
