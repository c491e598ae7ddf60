# SPDX-License-Identifier: MIT
"""Compositors without a screen, each on a Wayland socket and an XDG_RUNTIME_DIR of its own, and
the protocol a client spoke with one, read from its WAYLAND_DEBUG=client log.

A compositor that cannot run on this machine (not installed, or gone before it listens) raises
unittest.SkipTest saying why."""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from wayland_client import WaylandConnection

# Only a safety net: a compositor starting on two busy processors took a few seconds.
START_TIMEOUT = 60


class HeadlessCompositor:
    """The compositor `command(runtime)` starts, in a process group of its own (dbus-run-session
    starts it as a child), stopped with its group on exit. `env` runs a program as its Wayland
    client only, with no session bus."""

    SOCKET = "wayland-vorta"
    NAME = "compositor"

    def command(self, runtime):
        raise NotImplementedError

    def __enter__(self):
        self.process = None
        self.runtime = tempfile.TemporaryDirectory(prefix=f"{self.NAME}-")
        try:
            os.chmod(self.runtime.name, 0o700)
            self.log = os.path.join(self.runtime.name, "compositor.log")
            clean = {k: v for k, v in os.environ.items()
                     if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
            runtime_env = dict(clean, XDG_RUNTIME_DIR=self.runtime.name)
            # The compositor reads its settings from here and keeps what it writes here, away
            # from the user's own.
            self.config = os.path.join(self.runtime.name, "config")
            os.mkdir(self.config)
            command = self.command(self.runtime.name)
            if shutil.which(command[0]) is None:
                raise unittest.SkipTest(f"{self.NAME} cannot run here: {command[0]} is not installed")
            with open(self.log, "w") as log:
                self.process = subprocess.Popen(command, env=dict(runtime_env,
                                                                  XDG_CONFIG_HOME=self.config),
                                                stdout=log, stderr=subprocess.STDOUT,
                                                start_new_session=True)
            self._wait_until_it_answers()
            self.env = dict(runtime_env, WAYLAND_DISPLAY=self.SOCKET)
        except BaseException:
            self.__exit__()
            raise
        return self

    def _wait_until_it_answers(self):
        path = os.path.join(self.runtime.name, self.SOCKET)
        deadline = time.monotonic() + START_TIMEOUT
        while not os.path.exists(path):
            if self.process.poll() is not None:
                with open(self.log) as log:
                    said = log.read().strip().splitlines()[-3:]
                raise unittest.SkipTest(f"{self.NAME} cannot run here: it ended with "
                                        f"{self.process.returncode} before it listened: {said}")
            if time.monotonic() > deadline:
                raise AssertionError(f"{self.NAME} did not listen within {START_TIMEOUT} s")
            time.sleep(0.05)
        connection = WaylandConnection(path)
        try:
            connection.sync()
        finally:
            connection.close()

    def __exit__(self, *exc):
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.runtime.cleanup()


class MutterDesktop(HeadlessCompositor):
    """GNOME's compositor, headless, one virtual monitor of 1600 x 1200, with a session bus of
    its own."""

    NAME = "mutter"

    def command(self, runtime):
        return ["dbus-run-session", "--", "mutter", "--headless", "--wayland", "--no-x11",
                "--virtual-monitor", "1600x1200", "--wayland-display", self.SOCKET]


class KWinDesktop(HeadlessCompositor):
    """KDE's compositor on a virtual output of 1600 x 1200 at a fractional scale. The installed
    program carries a file capability that exec refuses here, so a plain copy of it runs; the
    copy keeps its name, by which its Qt platform plugin knows it is KWin.

    KWin 5 takes the scale from --scale. KWin 6 makes the output --scale times as many pixels
    but then gives it the scale saved for it in its output settings, or else one of its own
    choosing (1 for an output of no physical size), so the scale is saved there too."""

    NAME = "kwin"

    def __init__(self, scale):
        self.scale = scale

    def command(self, runtime):
        installed = shutil.which("kwin_wayland")
        if installed is None:
            return ["kwin_wayland"]
        with open(os.path.join(self.config, "kwinoutputconfig.json"), "w") as settings:
            json.dump([
                {"name": "outputs", "data": [{"connectorName": "Virtual-0", "scale": self.scale}]},
                {"name": "setups", "data": [{"lidClosed": False, "outputs": [
                    {"enabled": True, "outputIndex": 0, "position": {"x": 0, "y": 0},
                     "priority": 0}]}]},
            ], settings)
        copy = os.path.join(runtime, "kwin_wayland")
        shutil.copyfile(installed, copy)
        os.chmod(copy, 0o755)
        return [copy, "--virtual", "--width", "1600", "--height", "1200", "--scale",
                str(self.scale), "--socket", self.SOCKET, "--no-lockscreen"]


# libwayland 1.21 (Debian 12) writes an object as interface@id; 1.23 (Debian 13) writes it as
# interface#id, puts the queue's name in braces first, and marks an event it dropped, as it drops
# those of an object without a listener, "discarded".
LINE = re.compile(r"^\[\s*[\d.]+\]\s+(?:\{[^}]*\}\s+)?(discarded )?(-> )?(\w+)[@#](\d+)\.(\w+)"
                  r"\((.*)\)$")


def object_id(argument):
    """The id of an object argument, "wl_surface@3" or "new id wl_surface#3"."""
    return int(re.split("[@#]", argument)[-1])


class Commit:
    """What one wl_surface.commit of a surface made current."""

    def __init__(self, buffer, buffer_scale, damage, destination):
        self.buffer, self.buffer_scale = buffer, buffer_scale
        self.damage, self.destination = damage, destination


class ProtocolLog:
    """The requests a client sent and the events it received, in order: (sent, interface, id,
    message, arguments), the arguments as libwayland's log writes them."""

    def __init__(self, text):
        self.messages = []
        self.other = []
        for line in text.splitlines():
            found = LINE.match(line)
            if found:
                discarded, sent, interface, number, message, arguments = found.groups()
                if discarded:
                    continue
                self.messages.append((bool(sent), interface, int(number), message,
                                      [a.strip() for a in arguments.split(",")] if arguments else []))
            elif line.strip():
                self.other.append(line)

    def events(self, interface, message):
        return [args for sent, kind, _, name, args in self.messages
                if not sent and kind == interface and name == message]

    def requests(self, interface, message):
        return [args for sent, kind, _, name, args in self.messages
                if sent and kind == interface and name == message]

    def window_surface(self):
        """The wl_surface the xdg toplevel is made of, or None before there is one."""
        for args in self.requests("xdg_wm_base", "get_xdg_surface"):
            return object_id(args[1])
        return None

    def commits(self, surface):
        """The commits of a surface that attached a buffer, with the state each made current."""
        sizes, viewports = {}, set()
        # None until the client says a buffer scale.
        buffer, scale, damage, destination = None, None, [], None
        done = []
        for sent, interface, number, message, args in self.messages:
            if not sent:
                continue
            if interface == "wl_shm_pool" and message == "create_buffer":
                sizes[object_id(args[0])] = (int(args[2]), int(args[3]))
            elif interface == "wp_viewporter" and message == "get_viewport" and \
                    object_id(args[1]) == surface:
                viewports.add(object_id(args[0]))
            elif interface == "wp_viewport" and number in viewports and message == "set_destination":
                destination = (int(args[0]), int(args[1]))
            elif interface == "wl_surface" and number == surface:
                if message == "attach" and args[0] != "nil":
                    buffer = sizes[object_id(args[0])]
                elif message == "set_buffer_scale":
                    scale = int(args[0])
                elif message == "damage_buffer":
                    damage.append(tuple(int(a) for a in args))
                elif message == "commit":
                    if buffer is not None:
                        done.append(Commit(buffer, scale, damage, destination))
                    buffer, damage = None, []
        return done


class LoggedGame:
    """The game as a Wayland client with its protocol log (its standard error) in a file."""

    def __init__(self, program, env, directory):
        self.path = os.path.join(directory, "game.log")
        with open(self.path, "w") as log:
            self.process = subprocess.Popen([program], env=dict(env, WAYLAND_DEBUG="client"),
                                            stderr=log)

    def log(self):
        with open(self.path, errors="replace") as log:
            text = log.read()
        # The last line may be half written.
        return ProtocolLog(text[:text.rfind("\n") + 1])

    def wait_for(self, condition, what, timeout=START_TIMEOUT):
        """The log once `condition` holds of it; the timeout is only a safety net."""
        deadline = time.monotonic() + timeout
        while True:
            log = self.log()
            if condition(log):
                return log
            if self.process.poll() is not None:
                raise AssertionError(f"the game ended ({self.process.returncode}) before {what}: "
                                     f"{log.other[-3:]}")
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} never came within {timeout} s")
            time.sleep(0.05)

    def terminated(self):
        """The exit code after TERM."""
        self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=START_TIMEOUT)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
