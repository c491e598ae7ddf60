# SPDX-License-Identifier: MIT
"""Runs the built comparer the way a user meets it: on a pseudo-terminal that is its controlling
terminal, with standard input from /dev/null and standard output to a pipe of its own."""

import errno
import fcntl
import io
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import termios
import unittest

import pexpect
import pexpect.fdpexpect
import pyte

HERE = os.path.dirname(os.path.abspath(__file__))
# The comparer and the fault interposer as ./test builds them, unless the environment names
# others (the autopkgtests name the installed comparer and an interposer of their own).
BUILT = os.path.join(HERE, "..", "..", "build", "release")
BINARY = os.environ.get("FCOMPARE") or os.path.join(BUILT, "bin", "fcompare")
FAILING_CALLS = os.environ.get("FAILING_CALLS") or os.path.join(
    BUILT, "tests", "fcompare", "libfailing_calls.so")

BANNER = ("СРАВНЕНИЕ ФАЙЛОВ. ВЕРСИЯ 1.0\r\n"
          "  КОМАНДЫ УПРАВЛЕНИЯ:\r\n"
          "      ПРОБЕЛ-ПРОДОЛЖЕНИЕ СРАВНЕНИЯ;\r\n"
          "      ENTER -ПРЕКРАЩЕНИЕ СРАВНЕНИЯ.\r\n")
ASK_1 = "ВВЕДИТЕ ИМЯ 1 ФАЙЛА :"
ASK_2 = "ВВЕДИТЕ ИМЯ 2 ФАЙЛА :"
DIFFERENT_LENGTHS = "ФАЙЛЫ РАЗЛИЧНОЙ ДЛИНЫ\r\n"

ERROR_LINE = re.compile(rb"Runtime error (\d{3}) at ([0-9A-F]{4}):([0-9A-F]{4})\.\r\n")
# The line that shows how far a long stretch without differences has come; taken away again
# before anything else is shown.
PROGRESS_LINE = re.compile("СРАВНЕНО \\d+% \\(\\d+ ИЗ \\d+ БАЙТ\\)".encode())

NOBODY = 65534

# Application keypad mode, asked for while the comparer has the terminal and given back after.
KEYPAD_OWN_KEYS = b"\x1b="
KEYPAD_GIVEN_BACK = b"\x1b>"
KEYPAD_MODES = re.compile(re.escape(KEYPAD_OWN_KEYS) + b"|" + re.escape(KEYPAD_GIVEN_BACK))


def environment(**overrides):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith("LC_") and key not in ("LANG", "LANGUAGE")}
    env["LC_ALL"] = "C.UTF-8"
    env.update(overrides)
    return env


def wait_until(condition):
    """Whether `condition` came true within 10 seconds."""
    deadline = time.monotonic() + 10
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.01)
    return condition()


def status_fields(pid):
    """The fields of /proc/PID/stat from the process state on."""
    with open(f"/proc/{pid}/stat") as status:
        return status.read().rsplit(")", 1)[1].split()


def stopped(pid):
    """Whether the process is stopped."""
    return status_fields(pid)[0] == "T"


def with_failing_calls(**settings):
    """The environment of a run under the failing_calls library, each setting (call="read",
    at=2, ...) given as its FAIL_ variable."""
    if not os.path.exists(FAILING_CALLS):
        # Against an installed comparer, unless the test run built the library itself.
        raise unittest.SkipTest(f"needs the fault interposer, and there is none at {FAILING_CALLS}")
    env = environment(LD_PRELOAD=FAILING_CALLS,
                      **{"FAIL_" + name.upper(): str(value) for name, value in settings.items()})
    # The sanitizer runtime wants to come first; a library preloaded for a test comes before it.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                 "verify_asan_link_order=0"]))
    return env


def slowed(microseconds):
    """The environment that makes each of the comparer's file reads take `microseconds` longer."""
    env = with_failing_calls()
    env["SLOW_READS_US"] = str(microseconds)
    return env


def rendered(shown, columns=80, lines=24):
    """The screen a terminal of that size shows after `shown`, as lines without trailing blanks."""
    screen = pyte.Screen(columns, lines)
    stream = pyte.ByteStream(screen)
    stream.feed(shown)
    return [line.rstrip() for line in screen.display]


def final_screen(shown, columns=80):
    """The lines a terminal of that width shows after `shown`, tall enough to scroll nothing
    away, and where its cursor stands."""
    rows = 2 * (shown.count(b"\n") + 1) + 24
    screen = pyte.Screen(columns, rows)
    pyte.ByteStream(screen).feed(shown)
    return [line.rstrip() for line in screen.display], (screen.cursor.x, screen.cursor.y)


def failing(call, file, after=0, error=errno.EIO):
    """The environment that makes the comparer's `call` ("read", "write", "close") fail with
    `error` on `file` (a real path, or "terminal") once `after` bytes have passed through it."""
    return with_failing_calls(call=call, file=file, after=after, errno=error)


class Ended:
    def __init__(self, code, shown, stdout, stderr):
        self.code = code
        # What the screen shows; the keypad's modes, which show nothing, apart in `keypad`.
        self.shown = KEYPAD_MODES.sub(b"", shown)
        self.keypad = b"".join(KEYPAD_MODES.findall(shown))
        self.stdout = stdout
        self.stderr = stderr


class Session:
    """One run of the comparer; `shown` collects every byte the terminal got."""

    def __init__(self, folder, env=None, quit_key=None, user=None, job_control=False,
                 stdout_closed=False, echo=True, columns=None, typed_ahead=b"",
                 one_processor=False, open_files=None, limits=None):
        master, self.slave = pty.openpty()
        if columns is not None:
            fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        settings = termios.tcgetattr(self.slave)
        if quit_key is not None:
            settings[6][termios.VQUIT] = quit_key
        if not echo:
            # Keys typed after the end would otherwise show, echoed by the line discipline.
            settings[3] &= ~termios.ECHO
        termios.tcsetattr(self.slave, termios.TCSANOW, settings)
        self.settings_before = termios.tcgetattr(self.slave)
        # Keys typed before the program starts go through the line discipline as it was.
        os.write(master, typed_ahead)
        slave = self.slave

        def take_terminal():
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            if one_processor:
                os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
            if stdout_closed:
                os.close(1)
            if open_files is not None:
                # The controlling terminal stays; its descriptor would count against the limit.
                os.close(slave)
            if user is not None:
                os.setgid(user)
                os.setuid(user)

        command = [BINARY]
        if open_files is not None:
            limits = f"-n {open_files}"
        if limits is not None:
            # As a user limits it in the shell: `limits` are ulimit's options, "-u 1" say.
            command = ["/bin/bash", "-c", f'ulimit {limits} && exec "$0"', BINARY]
        if job_control:
            command = [sys.executable, os.path.join(HERE, "job_shell.py"), str(slave), BINARY]
        self.process = subprocess.Popen(
            command, cwd=folder, env=env or environment(), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
            pass_fds=(slave,), preexec_fn=take_terminal)
        self.terminal = pexpect.fdpexpect.fdspawn(master, timeout=10)
        self.shown = io.BytesIO()
        self.terminal.logfile_read = self.shown

    def expect(self, text):
        self.terminal.expect_exact(text if isinstance(text, bytes) else text.encode())

    def send(self, data):
        self.terminal.send(data if isinstance(data, bytes) else data.encode())

    def job(self):
        """The comparer's process id, when it runs as a job under the job shell."""
        with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as children:
            return int(children.read().split()[0])

    def settings(self):
        return termios.tcgetattr(self.slave)

    def unread(self):
        """Whole lines typed that nobody has read: what a shell would get next."""
        os.set_blocking(self.slave, False)
        try:
            return os.read(self.slave, 4096)
        except BlockingIOError:
            return b""
        finally:
            os.set_blocking(self.slave, True)

    def end(self):
        stdout, stderr = self.process.communicate(timeout=20)
        try:
            while True:
                self.terminal.read_nonblocking(4096, timeout=0.1)
        except (pexpect.TIMEOUT, pexpect.EOF):
            pass
        ended = Ended(self.process.returncode, self.shown.getvalue(), stdout, stderr)
        ended.settings_after = self.settings()
        ended.unread = self.unread()
        self.terminal.close()
        os.close(self.slave)
        return ended


def has_debug_information():
    """Whether addr2line is there and finds the comparer's debug information: in the program
    file, or by its build id (a packaged, stripped comparer with its -dbgsym package)."""
    if shutil.which("addr2line") is None:
        return False
    sections = subprocess.run(["readelf", "-SW", BINARY], capture_output=True, text=True).stdout
    if ".debug_info" in sections:
        return True
    notes = subprocess.run(["readelf", "-n", BINARY], capture_output=True, text=True).stdout
    build_id = re.search(r"Build ID: ([0-9a-f]{2})([0-9a-f]+)", notes)
    return build_id is not None and os.path.isfile(
        f"/usr/lib/debug/.build-id/{build_id[1]}/{build_id[2]}.debug")


def source_line(image_address):
    """The source place addr2line names for an address in the comparer's image."""
    if not has_debug_information():
        raise unittest.SkipTest(f"addr2line finds no debug information for {BINARY}: it is "
                                "stripped and its -dbgsym package is not installed")
    return subprocess.run(["addr2line", "-e", BINARY, hex(image_address)], check=True,
                          capture_output=True, text=True).stdout.strip()


class ComparerTest(unittest.TestCase):
    """A temporary folder of files, and checks shared by the end-to-end tests."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        os.chmod(self.folder, 0o755)

    def file(self, name, content):
        path = os.path.join(os.fsencode(self.folder), os.fsencode(name))
        with open(path, "wb") as out:
            out.write(content)
        return path

    def sparse_file(self, name, size, changes=None):
        """A file of `size` bytes that holds data only where `changes` ({offset: byte}) put it."""
        path = self.file(name, b"")
        os.truncate(path, size)
        with open(path, "r+b") as file:
            for offset, value in (changes or {}).items():
                file.seek(offset)
                file.write(bytes([value]))
        return path

    def start(self, **options):
        return Session(self.folder, **options)

    @staticmethod
    def reply(session, prompt, answer):
        session.expect(prompt)
        session.send(answer)

    def compare(self, content1, content2, read_only=False, **options):
        """Starts a run on two files "one" and "two" and answers both prompts."""
        for name, content in (("one", content1), ("two", content2)):
            path = self.file(name, content)
            if read_only:
                os.chmod(path, 0o444)
        session = self.start(**options)
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        return session

    @staticmethod
    def dialogue():
        """What the terminal shows up to the comparison of "one" and "two"."""
        return BANNER + ASK_1 + "one\r\n" + ASK_2 + "two\r\n"

    def assertEnded(self, session, code, shown=None, stdout=b"", terminal_writable=True):
        ended = session.end()
        self.assertEqual(ended.stderr, b"")
        self.assertEqual(ended.code, code, ended.shown)
        if shown is not None:
            self.assertShown(ended.shown, shown if isinstance(shown, bytes) else shown.encode())
        if stdout is not None:
            self.assertEqual(ended.stdout, stdout)
        self.assertEqual(ended.settings_after, session.settings_before,
                         "the terminal's settings are not those from before")
        if terminal_writable:
            self.assertKeypadGivenBack(ended)
        return ended

    def assertKeypadGivenBack(self, ended):
        """The keypad's own keys were asked for and given back in turn, and are given back."""
        pairs = len(ended.keypad) // 4
        self.assertEqual(ended.keypad, (KEYPAD_OWN_KEYS + KEYPAD_GIVEN_BACK) * pairs,
                         ended.keypad)

    def assertShown(self, shown, expected):
        """The terminal ends as `expected` leaves it. A progress line comes only once a stretch
        has lasted a second, which a slow machine may reach anywhere: where one came and went,
        the screen and the cursor are compared, else every byte."""
        if PROGRESS_LINE.search(shown) and not PROGRESS_LINE.search(expected):
            self.assertEqual(final_screen(shown), final_screen(expected), shown)
        else:
            self.assertEqual(shown, expected)

    def assertErrorLine(self, stdout, code, source_file):
        """The error line of `code`, at a line of `source_file` (or of one of several)."""
        match = ERROR_LINE.fullmatch(stdout)
        self.assertIsNotNone(match, stdout)
        self.assertEqual(int(match.group(1)), code)
        place = source_line(int(match.group(2) + match.group(3), 16))
        files = (source_file,) if isinstance(source_file, str) else source_file
        self.assertRegex(place, "/(" + "|".join(map(re.escape, files))
                         + r"):\d+( \(discriminator \d+\))?$")
