#!/usr/bin/python3
"""Plays the real game on a virtual X server and reports what it costs the machine.

    bench/play_and_measure.py build/release/bin/snake [SECONDS]

It steers the snake round a square for SECONDS (default 25) and reports the game's CPU share
while playing, its CPU share for as long again after it has died, its resident memory, and how
long the window took to appear. Needs Xvfb and xdotool."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "snake"))
from desktop import VirtualDesktop  # noqa: E402

TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS_PER_SECOND


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def moving(desktop):
    """Whether the snake still moves: its position text, right of the field, changes."""
    def status():
        shot = desktop.screenshot()
        return [shot.pixel(178 + x, 132 + y) for y in range(70, 83) for x in range(590, 684)]
    first = status()
    time.sleep(0.3)
    return status() != first


def share(pid, seconds, during=lambda: None):
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    during()
    time.sleep(max(0.0, seconds - (time.monotonic() - start)))
    return 100 * (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)


def main():
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 25.0
    with VirtualDesktop() as desktop:
        started = time.monotonic()
        game = subprocess.Popen([program], env=desktop.env)
        window = desktop.find_window("^Vorta$")
        appeared = time.monotonic() - started
        desktop.tool("xdotool", "windowfocus", "--sync", str(window))

        def steer_round_a_square():
            keys = ["Down", "Left", "Up", "Right"]
            turn = 0
            until = time.monotonic() + seconds
            while time.monotonic() < until:
                time.sleep(0.4)  # five cells a side
                desktop.tool("xdotool", "key", keys[turn % 4])
                turn += 1

        playing = share(game.pid, seconds, steer_round_a_square)
        playing_rss = resident_kib(game.pid)
        alive = moving(desktop)
        time.sleep(6)  # unsteered, it reaches the frame within 60 ticks
        died = not moving(desktop)
        dead = share(game.pid, seconds)
        print(f"window visible after {appeared * 1000:.0f} ms")
        print(f"CPU while playing: {playing:.2f} % over {seconds:.0f} s"
              f"{'' if alive else ' (but the snake had died)'}")
        print(f"CPU after death:   {dead:.2f} % over {seconds:.0f} s"
              f"{'' if died else ' (but the snake still moved)'}")
        print(f"resident memory:   {playing_rss / 1024:.1f} MiB while playing, "
              f"{resident_kib(game.pid) / 1024:.1f} MiB at the end")
        desktop.close(window)
        game.wait(timeout=10)


if __name__ == "__main__":
    main()
