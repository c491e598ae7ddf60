#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs a program on a virtual X server of its own, for the benchmarks that need a real window:

    bench/on_xvfb.py build/release/bin/timer1_timer_bench [ARGUMENTS...]

The desktop is the one that SNAKE_DEPTH, SNAKE_DPI and SNAKE_WM describe
(tests/snake/virtual_desktop.py): `SNAKE_DPI=192 bench/on_xvfb.py ...` shows the window at
scale 2. It exits with the program's exit code. Needs Xvfb."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "snake"))
from virtual_desktop import VirtualDesktop  # noqa: E402

if __name__ == "__main__":
    with VirtualDesktop() as desktop:
        sys.exit(subprocess.run(sys.argv[1:], env=desktop.env).returncode)
