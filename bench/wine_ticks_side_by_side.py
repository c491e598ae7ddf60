#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the Linux build and snake.exe under Wine at once, each on an Xvfb of its own, steers both
round the field for a hundred ticks, and prints each one's milliseconds per tick and their ratio.

    bench/wine_ticks_side_by_side.py [SNAKE [SNAKE_EXE [ROUNDS]]]

SNAKE defaults to build/release/bin/snake, SNAKE_EXE to build/windows/bin/snake.exe, ROUNDS to 3.
Each end of a course is taken in the middle of the picture it was seen in, so a figure is within
about one picture's time of the truth over a hundred ticks. Needs Xvfb, xdotool and Wine."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "snake"))
from course import Course, run_courses  # noqa: E402
from virtual_desktop import VirtualDesktop  # noqa: E402
from window_test import Game  # noqa: E402
from wine_prefix import WinePrefix, make_prefix  # noqa: E402


def one_round(snake, exe, template):
    with VirtualDesktop(wm="") as linux_desktop, VirtualDesktop(wm="") as wine_desktop, \
            WinePrefix([], template) as prefix:
        games = [Game(linux_desktop, None, (snake,)),
                 Game(wine_desktop, prefix.env(wine_desktop.env), ("wine", exe))]
        try:
            courses = [Course(game) for game in games]
            if not run_courses(courses):
                sys.exit("the courses were never run")
            return [course.tick_ms() for course in courses]
        finally:
            for game in games:
                game.stop()


def main():
    snake = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin/snake"
    exe = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/windows/bin/snake.exe")
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    template = os.path.abspath(os.path.join(HERE, "..", "build", "bench-wine", "prefix"))
    make_prefix(template)
    print("round  X11 ms/tick  Wine ms/tick  Wine / X11")
    for number in range(1, rounds + 1):
        linux, wine = one_round(snake, exe, template)
        print(f"{number:5}  {linux:11.2f}  {wine:12.2f}  {wine / linux:10.3f}")


if __name__ == "__main__":
    main()
