#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Plays the real game on X11, through XWayland and natively on Wayland, one after another in
one run, at the scales 1 and 2, and prints what each costs the machine side by side.

    bench/desktops_side_by_side.py [SNAKE [SECONDS [ROUNDS]]]

SNAKE defaults to build/release/bin/snake, SECONDS to 60, ROUNDS to 1; every round plays each
desktop once at each scale, so that a busier stretch of the machine falls on all of them. The
desktops:

- X11: an Xvfb without a window manager, Xft.dpi 96 x SCALE;
- XWayland: weston (its X11 back end, pixman renderer, on an Xvfb) at output scale SCALE, the
  game an X client of its XWayland;
- native: the same weston, the game started as a Wayland session starts it (WAYLAND_DISPLAY
  and DISPLAY both set).

For each: the time from starting the program to the first sight of the field's olive frame
(the screen read as fast as it can be); the user + system time of the game and of the display
servers (Xvfb, or weston and Xwayland) over SECONDS of play, steered round a square with XTEST
keys in step with the ticks, and over SECONDS / 2 once it has died; the game's peak resident
set (VmHWM). Natively also the time from exec to the first buffer committed, from the protocol
log of FIRST_BUFFER_STARTS more starts on a weston of each scale (libwayland stamps each message
with the real-time clock, in microseconds modulo 2^32). Then the ratios the game is held to.
Needs Xvfb and weston with XWayland."""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "snake"))
from virtual_desktop import VirtualDesktop  # noqa: E402
from weston_desktop import WestonDesktop  # noqa: E402
from x_client import XConnection  # noqa: E402
from play_and_measure import cpu_seconds, status_kib, steer_round_a_square  # noqa: E402

OLIVE = (100, 100, 0)
FIELD_CORNER = (5, 5)
# Through XWayland at scale 2 weston scales the window and no pixel of the field's frame is
# olive: where the frame's line meets the window's colour its pixels mix them 3 : 1.
OLIVE_MIXED = (135, 135, 60)
PATHS = ("X11", "XWayland", "native")
FIRST_BUFFER_STARTS = 5
# A commit of the window's surface after an attach of a buffer, as libwayland logs it.
STAMP = (r"^\[\s*(\d+)\.(\d+)\]\s+(?:\{[^}]*\}\s+)?"
         r"-> wl_surface[@#](\d+)\.(attach|commit)\((.*)\)$")


class Run:
    """One desktop with the game on it: the program, the display servers' processes, and how to
    read the screen and type."""

    def __init__(self, path, scale, snake):
        self.path, self.scale, self.snake = path, scale, snake

    def __enter__(self):
        if self.path == "X11":
            self.desktop = VirtualDesktop(dpi=str(96 * self.scale), wm="").__enter__()
            self.screen = XConnection(self.desktop.display)
            self.drawable, self.size = None, (self.desktop.width, self.desktop.height)
            env = self.desktop.env
        else:
            self.desktop = WestonDesktop(self.scale, xwayland=self.path == "XWayland").__enter__()
            self.screen = self.desktop.input
            self.drawable = self.desktop.output
            self.size = (WestonDesktop.WIDTH * self.scale, WestonDesktop.HEIGHT * self.scale)
            env = self.desktop.xwayland_env if self.path == "XWayland" else \
                self.desktop.session_env
        self.started = time.monotonic()
        self.game = subprocess.Popen(self.command(), env=self.environment(env),
                                     stderr=subprocess.DEVNULL)
        return self

    def command(self):
        return [self.snake]

    def environment(self, env):
        return env

    def __exit__(self, *exc):
        if self.game.poll() is None:
            self.game.send_signal(signal.SIGTERM)
            try:
                self.game.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.game.kill()
                self.game.wait()
        if self.path == "X11":
            self.screen.close()
        self.desktop.__exit__(*exc)

    def servers(self):
        """The display servers' processes: Xvfb, or weston and its Xwayland."""
        if self.path == "X11":
            return {"server": self.desktop.server.pid}
        found = {"weston": self.desktop.compositor.pid}
        if self.path == "XWayland":
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open(f"/proc/{entry}/stat") as stat:
                        fields = stat.read().rsplit(")", 1)
                except OSError:
                    continue
                if fields[0].endswith("(Xwayland") and \
                        int(fields[1].split()[1]) == self.desktop.compositor.pid:
                    found["Xwayland"] = int(entry)
        return found

    def shot(self, left=0, top=0, width=None, height=None):
        return self.screen.grab(left, top, width or self.size[0], height or self.size[1], 1,
                                self.drawable)

    def first_frame(self, timeout=30):
        """Seconds from the start to the first sight of the frame; the client area's origin."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shot = self.shot()
            corner = shot.first(OLIVE) or shot.first(OLIVE_MIXED)
            if corner is not None:
                seen = time.monotonic() - self.started
                n = self.scale
                return seen, (corner[0] - FIELD_CORNER[0] * n, corner[1] - FIELD_CORNER[1] * n)
            if self.game.poll() is not None:
                raise AssertionError(f"{self.path}: the game ended with {self.game.returncode}")
        raise AssertionError(f"{self.path}: no frame within {timeout} s")

    def at(self, origin, x, y):
        n = self.scale
        return self.shot(origin[0] + x * n, origin[1] + y * n, 1, 1).physical(0, 0)

    def type(self, key):
        if self.path == "X11":
            self.screen.type(key)
            self.screen.sync()
        else:
            self.desktop.press(key)

    def status(self, origin):
        """The picture of the status texts right of the field, which change while it lives."""
        n = self.scale
        shot = self.shot(origin[0] + 590 * n, origin[1] + 50 * n, 94 * n, 33 * n)
        return bytes(shot.words)


def first_buffer(env, snake, timeout=30):
    """Milliseconds from exec to the first commit of the window with a buffer, from the game's
    protocol log."""
    with tempfile.TemporaryFile("w+") as log:
        started = time.time_ns() // 1000
        game = subprocess.Popen([snake], env=dict(env, WAYLAND_DEBUG="client"), stderr=log)
        try:
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                log.seek(0)
                attached = set()
                for line in log.read().splitlines():
                    found = re.match(STAMP, line)
                    if not found:
                        continue
                    ms, us, surface, message, arguments = found.groups()
                    if message == "attach" and not arguments.startswith("nil"):
                        attached.add(surface)
                    elif surface in attached:
                        stamp = int(ms) * 1000 + int(us)
                        return ((stamp - started) % 2**32) / 1000
                time.sleep(0.005)
            raise AssertionError(f"no buffer committed within {timeout} s")
        finally:
            game.send_signal(signal.SIGTERM)
            game.wait()


def wait_for(seen, what, timeout=30):
    deadline = time.monotonic() + timeout
    while not seen():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} never came within {timeout} s")
        time.sleep(0.001)
    return time.monotonic()


def shares(pids, seconds, during=lambda: None):
    """Each process's share of a processor, in %, over `seconds` while `during` runs."""
    before = {name: cpu_seconds(pid) for name, pid in pids.items()}
    start = time.monotonic()
    during()
    time.sleep(max(0.0, seconds - (time.monotonic() - start)))
    spent = time.monotonic() - start
    return {name: 100 * (cpu_seconds(pid) - before[name]) / spent for name, pid in pids.items()}


def measured(run, seconds):
    """What the game on `run` costs: SECONDS steered, then SECONDS / 2 dead."""
    path = run.path
    first, origin = run.first_frame()
    # The head's dark circle covers x = 127 on tick 3 only (the red second segment follows
    # it): the clock the turns keep to. Dark, not exactly the head's colour, where the
    # compositor scales the window.
    tick3 = wait_for(lambda: max(run.at(origin, 127, 100)) < 60, f"{path}: the third tick")
    if path == "X11":
        # Without a window manager nobody gives the window the keyboard.
        run.screen.focus(run.desktop.find_window("^Vorta$"))
        run.screen.sync()

    pids = dict(game=run.game.pid, **run.servers())
    playing = shares(pids, seconds, lambda: steer_round_a_square(run.type, tick3, seconds))
    before = run.status(origin)
    time.sleep(0.3)
    alive = run.status(origin) != before
    # Unsteered, it reaches the frame within 60 ticks.
    time.sleep(6)
    before = run.status(origin)
    time.sleep(0.3)
    dead = run.status(origin) == before
    after = shares(pids, seconds / 2)
    return dict(first=first * 1000, playing=playing, after=after, alive=alive, died=dead,
                peak=status_kib(run.game.pid, "VmHWM") * 1024 / 1e6)


def spread(values, unit="", digits=2):
    low, high = min(values), max(values)
    text = f"{low:.{digits}f}" if round(low, digits) == round(high, digits) else \
        f"{low:.{digits}f}–{high:.{digits}f}"
    return text + unit


def servers(result, key):
    """The display servers' share of a processor, in %, while playing or after death."""
    return sum(value for name, value in result[key].items() if name != "game")


def play_rounds(rounds, paths, run_of, seconds):
    """Each path's results at each scale, by (path, scale): `run_of(path, scale)` gives the Run
    of each, played ROUNDS times in turn."""
    results = {}
    for _ in range(rounds):
        for scale in (1, 2):
            for path in paths:
                with run_of(path, scale) as run:
                    result = measured(run, seconds)
                if not (result["alive"] and result["died"]):
                    print(f"{path} at scale {scale}: the snake did not live and die as planned",
                          file=sys.stderr)
                results.setdefault((path, scale), []).append(result)
                print(f"{path} scale {scale}: {result}", file=sys.stderr)
    return results


def print_table(results, paths, name_servers=True):
    """The figures of each path at each scale, as a Markdown table, the range over the rounds;
    with `name_servers`, the servers' processes are named after their share."""
    print("| path, scale | game CPU playing | servers' CPU playing | game CPU after death | "
          "servers' CPU after death | game peak memory | first frame |")
    print("|---|---|---|---|---|---|---|")
    for scale in (1, 2):
        for path in paths:
            runs = results[(path, scale)]
            names = "+".join(name for name in runs[0]["playing"] if name != "game")
            print(f"| {path}, {scale} | {spread([r['playing']['game'] for r in runs], ' %')} | "
                  f"{spread([servers(r, 'playing') for r in runs], ' %')}"
                  f"{f' ({names})' if name_servers else ''} | "
                  f"{spread([r['after']['game'] for r in runs], ' %')} | "
                  f"{spread([servers(r, 'after') for r in runs], ' %')} | "
                  f"{spread([r['peak'] for r in runs], ' MB', 1)} | "
                  f"{spread([r['first'] for r in runs], ' ms', 0)} |")


def main():
    snake = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin/snake"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    results = play_rounds(rounds, PATHS, lambda path, scale: Run(path, scale, snake), seconds)

    print_table(results, PATHS)
    print()
    for scale in (1, 2):
        with WestonDesktop(scale) as desktop:
            buffers = [first_buffer(desktop.session_env, snake)
                       for _ in range(FIRST_BUFFER_STARTS * rounds)]
        print(f"native, scale {scale}: exec to the first buffer {spread(buffers, ' ms', 1)} "
              f"over {len(buffers)} starts (want <= 10 ms)")
    print()
    for scale in (1, 2):
        x11, xwayland, native = (results[(path, scale)] for path in PATHS)
        mean = lambda runs, pick: sum(pick(r) for r in runs) / len(runs)
        game = lambda r: r["playing"]["game"]
        weston_total = lambda r: r["playing"]["game"] + servers(r, "playing")
        print(f"scale {scale}: native game CPU / X11 game CPU = "
              f"{mean(native, game) / max(mean(x11, game), 1e-9):.2f} (want <= 1.5); "
              f"native game + weston = {mean(native, weston_total):.2f} % against XWayland's "
              f"game + weston + Xwayland = {mean(xwayland, weston_total):.2f} % (want below); "
              f"native peak {max(r['peak'] for r in native) * 1e6 / 2**20:.1f} MiB "
              f"(want <= {18 if scale == 1 else 28}); "
              f"native first frame - X11's = "
              f"{mean(native, lambda r: r['first']) - mean(x11, lambda r: r['first']):.0f} ms "
              f"(want <= 20)")


if __name__ == "__main__":
    main()
