#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Plays the real game natively on weston (its X11 back end, on an Xvfb of its own) and reports
what it costs the machine.

    bench/play_on_weston.py [SNAKE] [SECONDS] [SCALE]

SNAKE defaults to build/release/bin/snake, SECONDS to 60, SCALE (the output's) to 1. It steers
the snake round a square with xdotool, turning when the screen shows the head at a corner, for
SECONDS; then lets it die and waits half as long. It prints the game's user + system time as a
share of each stretch and its peak resident set (VmHWM). Needs weston, Xvfb and xdotool."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "snake"))
from desktop import WestonDesktop  # noqa: E402
from play_and_measure import cpu_seconds  # noqa: E402
import wayland_test  # noqa: E402

# The square's corners: the key to press once the head has got there.
TURNS = (("Down", lambda head: head[0] >= 300), ("Left", lambda head: head[1] >= 300),
         ("Up", lambda head: head[0] <= 100), ("Right", lambda head: head[1] <= 100))


def peak_memory(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(line.split(":")[1].strip() for line in status if line.startswith("VmHWM"))


def wait_for_head(game, reached, timeout=10):
    """Looks at the running game until its head has got where `reached` says. The game is never
    held still here: that would slow it, and with it what is measured."""
    deadline = time.monotonic() + timeout
    while True:
        head = game.head()
        if head is not None and reached(head):
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"the head did not get to its turn within {timeout} s")
        time.sleep(0.01)


def share(pid, seconds, act):
    """The game's processor share while `act` runs until `seconds` have passed."""
    used, start = cpu_seconds(pid), time.monotonic()
    while time.monotonic() - start < seconds:
        act()
    return 100 * (cpu_seconds(pid) - used) / (time.monotonic() - start)


def main():
    snake = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin/snake"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    scale = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    wayland_test.SNAKE = snake
    with WestonDesktop(scale=scale) as desktop:
        game = wayland_test.WestonGame(desktop, desktop.env, scale)
        try:
            game.bring_into_sight()
            game.go()
            turns = iter(TURNS * 10_000)

            def steer():
                key, reached = next(turns)
                wait_for_head(game, reached)
                desktop.press(key)

            playing = share(game.process.pid, seconds, steer)
            print(f"CPU while playing at scale {scale}: {playing:.2f} %")
            # Untouched, it runs into the frame within 60 ticks.
            time.sleep(5)
            dead = share(game.process.pid, seconds / 2, lambda: time.sleep(0.5))
            print(f"CPU after death: {dead:.2f} %")
            print(f"peak resident memory: {peak_memory(game.process.pid)}")
        finally:
            game.stop()


if __name__ == "__main__":
    main()
