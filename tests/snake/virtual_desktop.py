# SPDX-License-Identifier: MIT
"""A virtual X server of a test's own (Xvfb), with the tools to look at and talk to a window on
it.

The kind of desktop comes from the environment unless a test names it: SNAKE_DEPTH (bits per
pixel of the screen, 24 by default), SNAKE_DPI (Xft.dpi in the X resources, none by default) and
SNAKE_WM (openbox or metacity; none by default)."""

import os
import re
import subprocess
import time

from x_client import ScreenPixels, XConnection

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
        """Returns the client area's place and size on the screen, in screen pixels."""
        info = self.tool("xwininfo", "-id", str(window))
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def frame_extents(self, window):
        """Returns what the window manager's frame adds left, right, above and below: zeros
        without one."""
        said = self.tool("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
        numbers = [int(n) for n in re.findall(r"\d+", said.split("=", 1)[-1])]
        return tuple(numbers) if "=" in said and len(numbers) == 4 else (0, 0, 0, 0)

    def screenshot(self, window):
        """Returns the window's client area as it stands on the screen, read in canvas pixels
        (blocks of the scale); its `physical` reads single screen pixels."""
        left, top, width, height = self.geometry(window)
        with self.pixels() as pixels:
            return pixels.grab(left, top, width, height, self.scale)

    def pixels(self):
        """Opens a connection for reading parts of the screen, far quicker than a screenshot."""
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
