# SPDX-License-Identifier: MIT
"""Runs the built comparer in a real terminal multiplexer: a tmux server of its own, one window
of a given size, keys sent by their tmux names, the screen read back as tmux shows it. tmux
re-wraps rows when its window changes size, as GNU screen does."""

import os
import shlex
import shutil
import subprocess
import unittest

from terminal_session import BINARY, environment, wait_until


class Tmux:
    def __init__(self, folder, columns=80, lines=24, env=None):
        if shutil.which("tmux") is None:
            raise unittest.SkipTest("tmux is not installed")
        self.socket = os.path.join(folder, "tmux.socket")
        config = os.path.join(folder, "tmux.conf")
        with open(config, "w") as settings:
            # The pane stays once the comparer has ended, so that its last screen and exit code
            # can be read.
            settings.write("set -g remain-on-exit on\nset -g status off\n")
        self.env = env or environment()
        command = "exec " + shlex.quote(BINARY)
        self.tmux("-f", config, "new-session", "-d", "-x", str(columns), "-y", str(lines),
                  "-c", folder, command)

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-u", "-S", self.socket, *arguments], env=self.env,
                              check=True, capture_output=True, text=True).stdout

    def keys(self, *names):
        """Keys by their tmux names (KPEnter, BSpace, ...); plain text goes as it is with -l."""
        self.tmux("send-keys", "-t", "0", *names)

    def text(self, typed):
        self.tmux("send-keys", "-t", "0", "-l", typed)

    def resize(self, columns, lines=24):
        self.tmux("resize-window", "-t", "0", "-x", str(columns), "-y", str(lines))

    def rows(self):
        """The window's rows as tmux shows them, trailing blanks dropped."""
        return [row.rstrip() for row in self.tmux("capture-pane", "-p", "-t", "0").split("\n")]

    def pane(self, name):
        return self.tmux("display-message", "-p", "-t", "0", "#{" + name + "}").strip()

    def exit_code(self):
        """The comparer's exit code once it has ended (tmux knows it some time after the pane
        has closed)."""
        assert wait_until(lambda: self.pane("pane_dead_status") != ""), self.rows()
        return int(self.pane("pane_dead_status"))

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
