# SPDX-License-Identifier: MIT
"""weston on a virtual X server of its own, as a Wayland desktop that a test sees and types into
through that X server."""

import os
import re
import subprocess
import tempfile
import time

from virtual_desktop import VirtualDesktop
from wayland_client import WaylandConnection
from x_client import XConnection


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
        """Returns the first group of what weston's log says, or None while it has not said it."""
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
        """Returns the output, or a part of it, as it stands, read in blocks of `scale` pixels."""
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
        """Clicks the first button at this physical pixel of the output."""
        self.point(x, y)
        self.input.button(True)
        self.input.button(False)
        self.passed_on()

    def drag_with_super(self, x, y, to_x, to_y):
        """Drags the window under this physical pixel of the output to another, the Super key
        held: weston's own move, in which the window's program takes no part (it may be held
        still meanwhile)."""
        self.input.key("Super_L", True)
        self.drag(x, y, to_x, to_y)
        self.input.key("Super_L", False)
        self.passed_on()

    def right_click(self, x, y):
        """Clicks the third button (the right one) at this physical pixel of the output."""
        self.point(x, y)
        self.input.button(True, 3)
        self.input.button(False, 3)
        self.passed_on()

    def press_button(self, x, y):
        """Moves the pointer to this physical pixel of the output and holds the first button
        down there; then everything has reached the programs."""
        self.point(x, y)
        self.input.button(True)
        self.passed_on()

    def drag(self, x, y, to_x, to_y):
        """Presses the first button at this physical pixel of the output, moves the pointer to
        the other in four steps, each passed on before the next, and lets the button go."""
        self.press_button(x, y)
        self.drag_on(x, y, to_x, to_y)

    def drag_on(self, x, y, to_x, to_y):
        """With the button held at the one physical pixel, the rest of a drag to the other."""
        for step in (1, 2, 3, 4):
            self.input.move_pointer(self.origin[0] + x + (to_x - x) * step // 4,
                                    self.origin[1] + y + (to_y - y) * step // 4)
            self.passed_on()
        self.input.button(False)
        self.passed_on()
