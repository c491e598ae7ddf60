# SPDX-License-Identifier: MIT
"""The Windows build, fcompare.exe, under Wine in a tmux pane, as a user of the Windows console
meets it: the dialogue, the differences and their keys, the re-prompt, the break, the error line
and exit codes, with the screens the Linux build shows; and what is Windows' own: a Cyrillic
name, a file another program holds open for writing, sparse files past 4 GiB.

Wine's console draws the screen itself, with sequences of its own, so screens are compared as
tmux shows them, not byte for byte. Each test has a prefix of its own, a copy of the run's."""

import os
import shlex
import shutil
import subprocess
import sys
import termios
import time
import unittest

from terminal_session import (ASK_1, ASK_2, BANNER, DIFFERENT_LENGTHS, ERROR_LINE, HERE,
                              PROGRESS_LINE, ComparerTest, environment, final_screen)
from tmux_session import Tmux

sys.path.insert(0, os.path.join(HERE, "..", "snake"))
from wine_prefix import WinePrefix, wine_env  # noqa: E402

WINDOWS_FCOMPARE = os.environ.get("WINDOWS_FCOMPARE", "")
# The helpers the windows preset builds beside the comparer.
HELPERS = os.environ.get("WINDOWS_TEST_HELPERS", "")
# Wine starts its server and console first: the first screen may take a while on a busy machine.
STARTED_WITHIN = 120
MIB = 1 << 20


def screen_of(expected):
    """The rows a terminal shows after the Linux build wrote `expected`, trailing empty ones
    dropped."""
    rows, _ = final_screen(expected.encode())
    while rows and not rows[-1]:
        rows.pop()
    return rows


def shown_rows(tmux):
    """The pane's rows, trailing empty ones and tmux's note of an ended pane dropped."""
    rows = [row for row in tmux.rows() if not row.startswith("Pane is dead")]
    while rows and not rows[-1]:
        rows.pop()
    return rows


def in_raw_mode(tmux):
    """Whether the pane's terminal is out of its line discipline's mode."""
    terminal = os.open(tmux.pane("pane_tty"), os.O_RDONLY | os.O_NOCTTY)
    try:
        return not termios.tcgetattr(terminal)[3] & termios.ICANON
    finally:
        os.close(terminal)


def wait_for(condition, within=10):
    """Whether `condition` came true within `within` seconds."""
    deadline = time.monotonic() + within
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.02)
    return condition()


@unittest.skipUnless(WINDOWS_FCOMPARE and shutil.which("wine"),
                     "needs fcompare.exe (WINDOWS_FCOMPARE) and Wine")
class WineTest(ComparerTest):
    def setUp(self):
        super().setUp()
        self.prefix = WinePrefix()
        self.prefix.__enter__()
        self.addCleanup(self.prefix.__exit__, None, None, None)
        self.env = wine_env(self.prefix.path, environment())

    def start_comparer(self, trigger="-"):
        """Starts the comparer under Wine in a tmux pane, as the child of the helper that writes
        its exit code into the file `code` and breaks once the file `trigger` appears; its
        standard output goes to the file `stdout`, so the console shows the console's texts
        alone."""
        helper = os.path.join(HELPERS, "console_child.exe")
        command = " ".join(shlex.quote(part) for part in
                           (shutil.which("wine"), helper, "code", trigger, WINDOWS_FCOMPARE))
        tmux = Tmux(self.folder, env=self.env,
                    program=["/bin/sh", "-c", f"exec {command} > stdout"])
        self.addCleanup(tmux.close)
        return tmux

    def wait_shown(self, tmux, text, within=10):
        """Waits until the pane shows `text` at the end of what it shows."""
        shown = lambda: "\n".join(shown_rows(tmux)).endswith(text)  # noqa: E731
        self.assertTrue(wait_for(shown, within), shown_rows(tmux))

    def answer(self, tmux, prompt, typed, within=10):
        self.wait_shown(tmux, prompt, within)
        # Wine's console takes the terminal out of its line discipline's mode only once the
        # program reads, after its text is out: keys typed before would lose their carriage
        # returns to it. Windows' console has no such mode.
        self.assertTrue(wait_for(lambda: in_raw_mode(tmux)), "the terminal stays in line mode")
        tmux.text(typed)

    def start_on(self, name1="one", name2="two\r", tmux=None):
        """Starts the comparer (or uses `tmux`, where it runs) and answers both prompts; the
        second answer is typed as given."""
        tmux = tmux or self.start_comparer()
        self.answer(tmux, ASK_1, name1 + "\r", STARTED_WITHIN)
        self.answer(tmux, ASK_2, name2)
        return tmux

    def compare_in_pane(self, content1, content2):
        self.file("one", content1)
        self.file("two", content2)
        return self.start_on()

    def assertEndedAs(self, tmux, code, expected):
        # Waited for; the helper's own status is Wine's to lose, as the comparer's is.
        tmux.exit_code()
        with open(os.path.join(self.folder, "code")) as written:
            self.assertEqual(int(written.read()), code, shown_rows(tmux))
        self.assertEqual(shown_rows(tmux), screen_of(expected))

    def stdout(self):
        with open(os.path.join(self.folder, "stdout"), "rb") as out:
            return out.read()


class Dialogue(WineTest):
    def test_identical_files_end_silently_after_the_dialogue(self):
        tmux = self.compare_in_pane(b"same", b"same")
        self.assertEndedAs(tmux, 0, self.dialogue())
        self.assertEqual(self.stdout(), b"")

    def test_names_that_do_not_open_and_a_directory_are_asked_again(self):
        os.mkdir(os.path.join(self.folder, "folder"))
        self.file("one", b"x")
        self.file("two", b"x")
        tmux = self.start_comparer()
        self.answer(tmux, ASK_1, "missing\r", STARTED_WITHIN)
        self.answer(tmux, ASK_1, "folder\r")
        self.answer(tmux, ASK_1, "one\r")
        self.answer(tmux, ASK_2, "two\r")
        self.assertEndedAs(tmux, 0, BANNER + ASK_1 + "missing\r\n" + ASK_1 + "folder\r\n"
                           + self.dialogue()[len(BANNER):])

    def test_a_cyrillic_name_opens(self):
        self.file("файл", b"abc")
        self.file("two", b"abd")
        tmux = self.start_on("файл")
        self.answer(tmux, "0002=63-64", " ")
        self.assertEndedAs(tmux, 0, BANNER + ASK_1 + "файл\r\n" + ASK_2 + "two\r\n"
                           + "0002=63-64\r\n")

    def test_an_empty_name_ends_at_once(self):
        tmux = self.start_comparer()
        self.answer(tmux, ASK_1, "\r", STARTED_WITHIN)
        self.assertEndedAs(tmux, 0, BANNER + ASK_1 + "\r\n")


class Differences(WineTest):
    def test_each_difference_waits_other_keys_go_on_enter_stops(self):
        first = bytes(range(256)) + bytes(44)
        second = bytearray(first)
        for offset, value in {0x03: 0xA0, 0xFF: 0x00, 0x100: 0x3C, 0x12A: 0x7F}.items():
            second[offset] = value
        tmux = self.compare_in_pane(first, bytes(second))
        # Space, a letter and a tab go on. On Windows Ctrl-C and Esc are keys too (the table of
        # key records shows both), but not in Wine's console on a Unix terminal: Wine leaves
        # the terminal's signal keys on and hands the SIGINT on as a Ctrl-C event, a break; and
        # it holds a lone Esc until the next byte tells it from the start of a sequence.
        for line, key in (("0003=03-A0", " "), ("00FF=FF-00", "x"), ("0100=00-3C", "\t")):
            self.answer(tmux, line, key)
        self.answer(tmux, "012A=00-7F", "\r")
        self.assertEndedAs(tmux, 0, self.dialogue()
                           + "0003=03-A0\r\n00FF=FF-00\r\n0100=00-3C\r\n012A=00-7F")

    def test_extended_keys_do_not_end_the_wait(self):
        tmux = self.compare_in_pane(b"ab", b"AB")
        self.wait_shown(tmux, "0000=61-41")
        # Wine's console turns the terminal's sequences into key records, as the keys would.
        tmux.keys("Up", "F1", "F5", "PageDown", "Home")
        tmux.text("\r")
        self.assertEndedAs(tmux, 0, self.dialogue() + "0000=61-41")

    def test_keys_typed_ahead_answer_the_waits(self):
        self.file("one", b"abcd")
        self.file("two", b"ABCD")
        tmux = self.start_on(name2="two\r \n\r")
        self.assertEndedAs(tmux, 0, self.dialogue() + "0000=61-41\r\n0001=62-42\r\n0002=63-43")

    def test_files_of_different_lengths(self):
        tmux = self.compare_in_pane(b"abc", b"abd!")
        self.answer(tmux, "0002=63-64", "x")
        self.assertEndedAs(tmux, 0, self.dialogue() + DIFFERENT_LENGTHS + "0002=63-64\r\n")


class WindowsFiles(WineTest):
    def test_a_file_held_open_for_writing_by_another_program_is_compared(self):
        self.file("one", b"abc")
        self.file("two", b"aBc")
        holder = subprocess.Popen(
            [shutil.which("wine"), os.path.join(HELPERS, "hold_for_writing.exe"), "two"],
            cwd=self.folder, env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.wait, 60)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline(), b"held\n")
        tmux = self.start_on()
        self.answer(tmux, "0001=62-42", " ")
        self.assertEndedAs(tmux, 0, self.dialogue() + "0001=62-42\r\n")

    def test_sparse_files_past_4_gib_show_offsets_in_full(self):
        size = (1 << 32) + (1 << 16)
        self.sparse_file("one", size, {0x5: 0xAA})
        self.sparse_file("two", size, {0x100000010: 0xBB})
        tmux = self.start_on()
        self.answer(tmux, "000000005=AA-00", " ")
        # Wine's files tell no holes: 4 GiB of zeros are read, long enough for the progress
        # line, and a key typed meanwhile answers the next difference once it comes.
        def progress():
            return any(PROGRESS_LINE.search(row.encode()) for row in tmux.rows())

        self.assertTrue(wait_for(progress, within=60), shown_rows(tmux))
        tmux.text(" ")
        self.wait_shown(tmux, "100000010=00-BB", within=120)
        self.assertEndedAs(tmux, 0, self.dialogue() + "000000005=AA-00\r\n100000010=00-BB\r\n")


class Endings(WineTest):
    def test_a_file_shrunk_during_a_wait_is_runtime_error_100(self):
        self.sparse_file("one", 8 * MIB, {0: 0xAA})
        two = self.sparse_file("two", 8 * MIB, {4 * MIB + 16: 0xBB})
        tmux = self.start_on()
        self.wait_shown(tmux, "000000=AA-00")
        os.truncate(two, 4 * MIB + 32)
        tmux.text(" ")
        self.answer(tmux, "400010=00-BB", " ")
        self.assertEndedAs(tmux, 100, self.dialogue() + "000000=AA-00\r\n400010=00-BB\r\n")
        self.assertErrorLine(self.stdout(), 100, "fcompare/comparison.cpp")

    def test_without_a_console_the_console_cannot_open(self):
        # Wine gives a program a console on the terminal only where its standard input and error
        # are the terminal: here it has none, as a program started detached has none on Windows.
        ended = subprocess.run([shutil.which("wine"), WINDOWS_FCOMPARE], cwd=self.folder,
                               env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=STARTED_WITHIN)
        self.assertEqual(ended.returncode, 6)  # ERROR_INVALID_HANDLE: no console
        self.assertErrorLine(ended.stdout, 6, "fcompare/main.cpp")

    def assertErrorLine(self, stdout, code, source_file):
        """`stdout` is the error line of `code`, whose address mingw-w64's addr2line finds in
        `source_file`."""
        match = ERROR_LINE.fullmatch(stdout)
        self.assertIsNotNone(match, stdout)
        self.assertEqual(int(match.group(1)), code)
        addr2line = shutil.which("x86_64-w64-mingw32-addr2line")
        if addr2line is None:
            self.skipTest("mingw-w64's addr2line is not installed")
        address = hex(int(match.group(2) + match.group(3), 16))
        place = subprocess.run([addr2line, "-e", WINDOWS_FCOMPARE, address], check=True,
                               capture_output=True, text=True).stdout.strip()
        self.assertRegex(place, "/" + source_file + r":\d+( \(discriminator \d+\))?$")

    def break_run(self):
        """The comparer, its console's processes sent a Ctrl-C event once the file "break"
        appears: under Wine, Ctrl-Break cannot be sent (see console_child.cpp), and Ctrl-C comes
        to the comparer as the same kind of control event."""
        return self.start_comparer("break")

    def send_break(self):
        open(os.path.join(self.folder, "break"), "w").close()

    def test_ctrl_break_during_line_input(self):
        tmux = self.break_run()
        self.answer(tmux, ASK_1, "ab", STARTED_WITHIN)
        self.wait_shown(tmux, ASK_1 + "ab")
        self.send_break()
        self.assertEndedAs(tmux, 255, BANNER + ASK_1 + "ab^C\r\n")

    def test_ctrl_break_during_a_key_wait(self):
        self.file("one", b"a")
        self.file("two", b"b")
        tmux = self.start_on(tmux=self.break_run())
        self.wait_shown(tmux, "0000=61-62")
        self.send_break()
        self.assertEndedAs(tmux, 255, self.dialogue() + "0000=61-62^C\r\n")
