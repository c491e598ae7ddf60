#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Plays the real game on a virtual X server of its own and reports what it costs the machine.

    bench/play_and_measure.py [SNAKE] [SECONDS] [SCALE]

SNAKE defaults to build/release/bin/snake, SECONDS to 60, SCALE to 1: the desktop's Xft.dpi is
96 x SCALE, so the game shows every pixel as a block of SCALE x SCALE. Each figure comes with
its target:

- first frame: from starting the program (fork and exec) to the first moment the olive line of
  the field's frame can be read from the screen, which is polled every millisecond;
- CPU while playing: the game's user + system time over SECONDS of play, in which xdotool
  steers it round a square of ten cells a side, each turn half-way between two ticks;
- CPU after death: the same over SECONDS once it has run into the frame and stopped;
- memory: the peak resident set of the whole run (VmHWM).

It exits with 1 if a target is missed or the snake did not live and die as planned. Needs Xvfb
and xdotool."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "snake"))
from virtual_desktop import VirtualDesktop  # noqa: E402

TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")
LEFT, TOP = 178, 132  # where the window stands on a desktop without a window manager
OLIVE = (100, 100, 0)
HEAD = (3, 0, 0)
TICK = 0.080
SIDE = 10  # ticks, and cells, along each side of the square


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS_PER_SECOND


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise LookupError(field)


def wait_for_pixel(pixels, x, y, colour, timeout=10):
    """The moment the screen first shows `colour` at (x, y)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if pixels.at(x, y) == colour:
            return time.monotonic()
        time.sleep(0.001)
    raise AssertionError(f"the screen never showed {colour} at ({x}, {y})")


def moving(desktop, window):
    """Whether the snake still moves: its position text, right of the field, changes."""
    def status():
        shot = desktop.screenshot(window)
        return [shot.pixel(x, y) for y in range(70, 83) for x in range(590, 684)]
    first = status()
    time.sleep(0.3)
    return status() != first


def share(pid, seconds, during=lambda: None):
    """The process's CPU share over `seconds`, while `during` runs."""
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    during()
    time.sleep(max(0.0, seconds - (time.monotonic() - start)))
    return 100 * (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)


def steer_round_a_square(press, tick3, seconds):
    """Turns Down, Left, Up, Right every SIDE ticks with `press(key)`, each key half-way between
    two ticks, so that a key that comes a little late cannot move a turn to another tick. The first
    turn comes on tick 13, at (220, 100)."""
    keys = ["Down", "Left", "Up", "Right"]
    until = time.monotonic() + seconds
    turn = 0
    while True:
        at = tick3 + (10 + turn * SIDE - 0.5) * TICK
        if at > until:
            return
        time.sleep(max(0.0, at - time.monotonic()))
        press(keys[turn % 4])
        turn += 1


def report(name, value, unit, target, note=""):
    met = value <= target
    verdict = "ok" if met else "MISSED"
    print(f"{name:<18} {value:7.2f} {unit:<2}  (target <= {target:g} {unit}) {verdict:<6}  {note}")
    return met


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin/snake"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    scale = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    with VirtualDesktop(dpi=96 * scale, wm="") as desktop, desktop.pixels() as pixels:
        at = lambda x, y: ((LEFT + x) * scale, (TOP + y) * scale)
        started = time.monotonic()
        game = subprocess.Popen([program], env=desktop.env)
        first_frame = wait_for_pixel(pixels, *at(5, 100), OLIVE) - started
        # The head's circle reaches x = 126 on tick 3: the clock the turns keep to.
        tick3 = wait_for_pixel(pixels, *at(126, 100), HEAD)
        window = desktop.find_window("^Vorta$")
        desktop.tool("xdotool", "windowfocus", "--sync", str(window))

        playing = share(game.pid, seconds, lambda: steer_round_a_square(
            lambda key: desktop.tool("xdotool", "key", key), tick3, seconds))
        alive = moving(desktop, window)
        time.sleep(6)  # unsteered, it reaches the frame within 60 ticks
        died = not moving(desktop, window)
        dead = share(game.pid, seconds)
        peak = status_kib(game.pid, "VmHWM")
        desktop.close(window)
        game.wait(timeout=10)

    met = [
        report("first frame", first_frame * 1000, "ms", 100),
        report("CPU while playing", playing, "%", 2,
               f"over {seconds:g} s at scale {scale}" +
               ("" if alive else ", BUT THE SNAKE HAD DIED")),
        report("CPU after death", dead, "%", 0.5,
               f"over {seconds:g} s" + ("" if died else ", BUT THE SNAKE STILL MOVED")),
        report("peak memory", peak * 1024 / 1e6, "MB", 20, f"VmHWM {peak / 1024:.1f} MiB"),
    ]
    sys.exit(0 if all(met) and alive and died else 1)


if __name__ == "__main__":
    main()
