#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Plays the Linux build on X11 and snake.exe under Wine on X11, one after another in one run,
at the scales 1 and 2, and prints what each costs the machine side by side.

    bench/wine_side_by_side.py [SNAKE [SNAKE_EXE [SECONDS [ROUNDS]]]]

SNAKE defaults to build/release/bin/snake, SNAKE_EXE to build/windows/bin/snake.exe, SECONDS to
60 and ROUNDS to 1. Both play on an Xvfb without a window manager, steered round a square as
desktops_side_by_side.py steers them; Wine runs in a prefix of this run's own, made afresh under
build/bench-wine (with Wine's LogPixels at 192 for scale 2). Under Wine the game's process is
snake.exe with Wine's own libraries in it, so its figures hold what Wine costs in the process;
Wine's other processes (wineserver, explorer.exe and the services) are listed beside the X
server. Needs Xvfb and Wine."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "snake"))
from desktops_side_by_side import Run, play_rounds, print_table, servers  # noqa: E402
from wine_prefix import WinePrefix, make_prefix  # noqa: E402

PATHS = ("X11", "Wine")


class WineRun(Run):
    """snake.exe on an Xvfb of its own, in a copy of the run's Wine prefix."""

    def __init__(self, scale, exe, template):
        super().__init__("X11", scale, exe)
        dpi = ("user.reg", "Control Panel\\\\Desktop", "LogPixels", f"dword:{96 * scale:08x}")
        self.prefix = WinePrefix([dpi], template)

    def __enter__(self):
        self.prefix.__enter__()
        return super().__enter__()

    def __exit__(self, *exc):
        super().__exit__(*exc)
        self.prefix.__exit__(*exc)

    def command(self):
        return ["wine", self.snake]

    def environment(self, env):
        return self.prefix.env(env)

    def servers(self):
        """The X server, and every process of Wine's in the prefix but the game."""
        found = super().servers()
        wanted = f"WINEPREFIX={self.prefix.path}".encode()
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == self.game.pid:
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if wanted not in environ.read().split(b"\0"):
                        continue
                with open(f"/proc/{entry}/comm") as comm:
                    found[f"{comm.read().strip()}:{entry}"] = int(entry)
            except OSError:
                continue
        return found


def main():
    snake = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin/snake"
    exe = sys.argv[2] if len(sys.argv) > 2 else "build/windows/bin/snake.exe"
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    template = os.path.abspath(os.path.join(HERE, "..", "build", "bench-wine", "prefix"))
    make_prefix(template)
    results = play_rounds(
        rounds, PATHS, lambda path, scale: Run("X11", scale, snake) if path == "X11" else
        WineRun(scale, os.path.abspath(exe), template), seconds)
    # Wine's processes are many, and named by their ids.
    print_table(results, PATHS, name_servers=False)
    print()
    mean = lambda runs, pick: sum(pick(r) for r in runs) / len(runs)
    # A share too small to be seen over a short run has no ratio.
    ratio = lambda runs, over, pick: f"{mean(runs, pick) / mean(over, pick):.2f}" \
        if mean(over, pick) > 0 else "-"
    game = lambda r: r["playing"]["game"]
    total = lambda r: r["playing"]["game"] + servers(r, "playing")
    peak = lambda r: r["peak"]
    for scale in (1, 2):
        x11, wine = (results[(path, scale)] for path in PATHS)
        print(f"scale {scale}, Wine / X11: game CPU {ratio(wine, x11, game)}, game and servers "
              f"{ratio(wine, x11, total)}, peak memory {ratio(wine, x11, peak)}")

if __name__ == "__main__":
    main()
