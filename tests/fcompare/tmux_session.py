# SPDX-License-Identifier: MIT
"""Runs the built comparer in a real terminal multiplexer: a tmux server of its own, one window
of a given size, keys sent by their tmux names, the screen read back as tmux shows it. tmux
re-wraps rows when its window changes size, as GNU screen does."""

import fcntl
import os
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import termios
import unittest

from terminal_session import BINARY, HERE, environment, wait_until

JOB_SHELL = os.path.join(HERE, "job_shell.py")


class Tmux:
    def __init__(self, folder, columns=80, lines=24, env=None, program=None):
        """Starts the comparer (or `program`, a command line, such as the Windows build under
        Wine) in `folder` in a window of that size; every byte it writes is also kept in
        `self.log`, in the order tmux took them."""
        if shutil.which("tmux") is None:
            raise unittest.SkipTest("tmux is not installed")
        self.socket = os.path.join(folder, "tmux.socket")
        config = os.path.join(folder, "tmux.conf")
        with open(config, "w") as settings:
            # The pane stays once the comparer has ended, so that its last screen and exit code
            # can be read.
            settings.write("set -g remain-on-exit on\nset -g status off\n")
        # tmux itself runs in the plain environment; what the comparer's differs in is set for
        # it alone.
        self.env = environment()
        # Run as a job, as a shell runs it: a stop then stops it, where tmux would continue the
        # pane's own process at once.
        command = "exec env " + " ".join(
            shlex.quote(f"{name}={value}") for name, value in (env or self.env).items()
            if self.env.get(name) != value) + " " + " ".join(
                shlex.quote(part) for part in (sys.executable, JOB_SHELL, "0", *(program or [BINARY])))
        self.log = os.path.join(folder, "tmux.log")
        open(self.log, "wb").close()
        # The pane's shell waits for a line on a FIFO before it becomes the comparer, so that
        # the log is in place before the comparer's first byte.
        go = os.path.join(folder, "tmux.go")
        os.mkfifo(go)
        self.tmux("-f", config, "new-session", "-d", "-x", str(columns), "-y", str(lines),
                  "-c", folder, f"read -r _ < {shlex.quote(go)}; {command}")
        self.tmux("pipe-pane", "-o", "-t", "0", "exec cat >> " + shlex.quote(self.log))
        with open(go, "w") as line:
            line.write("\n")

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-u", "-S", self.socket, *arguments], env=self.env,
                              check=True, capture_output=True, text=True).stdout

    def keys(self, *names):
        """Keys by their tmux names (KPEnter, BSpace, ...); plain text goes as it is with -l."""
        self.tmux("send-keys", "-t", "0", *names)

    def text(self, typed):
        self.tmux("send-keys", "-t", "0", "-l", typed)

    def resize(self, columns, lines=24):
        """Resizes the window and waits until the pane's terminal has the new size: tmux wraps
        its rows again at once, but tells the program (its terminal's size, SIGWINCH) later."""
        self.tmux("resize-window", "-t", "0", "-x", str(columns), "-y", str(lines))
        assert wait_until(lambda: self.terminal_size() == (lines, columns))

    def terminal_size(self):
        terminal = os.open(self.pane("pane_tty"), os.O_RDONLY | os.O_NOCTTY)
        try:
            return struct.unpack("HHHH", fcntl.ioctl(terminal, termios.TIOCGWINSZ, bytes(8)))[:2]
        finally:
            os.close(terminal)

    def rows(self):
        """The rows as tmux keeps them, those scrolled into its history first, trailing blanks
        dropped: a re-wrap may move rows between the two."""
        shown = self.tmux("capture-pane", "-p", "-S", "-", "-t", "0")
        return [row.rstrip() for row in shown.split("\n")]

    def pane(self, name):
        return self.tmux("display-message", "-p", "-t", "0", "#{" + name + "}").strip()

    def exit_code(self):
        """The comparer's exit code once it has ended and tmux has taken all it wrote (tmux
        knows the code some time after the pane has closed)."""
        def known():
            if self.pane("pane_dead") == "1" and self.pane("pane_dead_status") != "":
                return True
            self.remind_of_ended_pane()
            return False

        assert wait_until(known), self.rows()
        return int(self.pane("pane_dead_status"))

    def remind_of_ended_pane(self):
        """Makes tmux wait for the pane's process once that has ended. As the pane closes,
        tmux's utmp helper (libutempter) sets SIGCHLD to its default action until the helper it
        runs has ended; a pane process that ends meanwhile stays a zombie that tmux never hears
        of, and its exit code never comes. Told again, tmux waits for every child that ended."""
        try:
            with open(f"/proc/{self.pane('pane_pid')}/stat") as status:
                ended = status.read().rsplit(")", 1)[1].split()[0] == "Z"
        except FileNotFoundError:
            # Already waited for: tmux has its exit code.
            return
        if ended:
            os.kill(int(self.pane("pid")), signal.SIGCHLD)

    def pid(self):
        """The comparer's process id."""
        shell = self.pane("pane_pid")
        with open(f"/proc/{shell}/task/{shell}/children") as children:
            return int(children.read().split()[0])

    def received(self):
        """What tmux has taken from the pane's terminal."""
        with open(self.log, "rb") as log:
            return log.read()

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
