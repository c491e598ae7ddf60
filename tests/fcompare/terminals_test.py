# SPDX-License-Identifier: MIT
"""The comparer in terminals other than a plain xterm: tmux (its keypad, its re-wrapping of rows
on a change of size) and a terminal that keeps its rows as they stand on a resize (pyte's
screen, resized with the pseudo-terminal, as xterm and the Linux console do)."""

import fcntl
import os
import shlex
import shutil
import signal
import struct
import subprocess
import termios
import time
import unittest

import pexpect
import pyte

from comparison_test import differing
from scan_test import PROGRESS, SLOW_READ_US, patterned
from terminal_session import (ASK_1, ASK_2, BANNER, BINARY, ComparerTest, environment, rendered,
                              slowed, stopped, wait_until, with_failing_calls)
from tmux_session import Tmux

MIB = 1 << 20
# Reads slow enough that the progress line lasts through a few resizes, each waited for.
RESIZED_READ_US = 4 * SLOW_READ_US


def in_write(pid):
    """Whether the process is in a write system call (blocked there, as it may be)."""
    with open(f"/proc/{pid}/syscall") as call:
        return call.read().split()[0] == "1"


# Written to the terminal behind the comparer's output while it is stopped: once it has come
# through, so has everything before it. A terminal shows nothing for it (it resets colours,
# which the comparer never sets).
MARK = b"\x1b[m"


def held_still(pid, terminal, received, change):
    """Makes `change` (a resize) while the process is stopped and the terminal has shown all
    it wrote, so that nothing written for the old size reaches the terminal after it.
    `terminal` is the path of the process's terminal; `received` what has come through it."""
    os.kill(pid, signal.SIGSTOP)
    assert wait_until(lambda: stopped(pid))
    marks = received().count(MARK) + 1
    with open(terminal, "wb", buffering=0) as behind:
        behind.write(MARK)
    assert wait_until(lambda: received().count(MARK) >= marks)
    change()
    os.kill(pid, signal.SIGCONT)


class KeptRows:
    """The comparer on a pseudo-terminal rendered by pyte, whose rows stay as they stand when it
    is resized: narrowed, they are cut; widened, padded."""

    def __init__(self, session, columns, lines=24):
        self.session = session
        self.screen = pyte.Screen(columns, lines)
        self.stream = pyte.ByteStream(self.screen)
        self.fed = 0

    def received(self):
        # Once the session has ended, all it got is in `shown`.
        if self.session.terminal.child_fd >= 0:
            try:
                self.session.terminal.read_nonblocking(1 << 16, timeout=0)
            except (pexpect.TIMEOUT, pexpect.EOF):
                pass
        return self.session.shown.getvalue()

    def rows(self):
        self.received()
        shown = self.session.shown.getvalue()
        self.stream.feed(shown[self.fed:])
        self.fed = len(shown)
        return [row.rstrip() for row in self.screen.display]

    def type(self, text):
        self.session.send(text)

    def resize(self, columns):
        def change():
            self.rows()
            self.screen.resize(self.screen.lines, columns)
            fcntl.ioctl(self.session.slave, termios.TIOCSWINSZ,
                        struct.pack("HHHH", self.screen.lines, columns, 0, 0))

        held_still(self.session.process.pid, os.ttyname(self.session.slave), self.received,
                   change)


class Rewrapping:
    """The comparer in tmux, which re-wraps its rows when its window changes size."""

    def __init__(self, tmux):
        self.tmux = tmux

    def rows(self):
        # What tmux says of a pane that has ended is not the comparer's.
        return [row for row in self.tmux.rows() if not row.startswith("Pane is dead")]

    def type(self, text):
        self.tmux.text(text)

    def resize(self, columns):
        held_still(self.tmux.pid(), self.tmux.pane("pane_tty"), self.tmux.received,
                   lambda: self.tmux.resize(columns))


def from_row(rows, start):
    """The rows from the last that starts with `start` on, trailing empty rows dropped."""
    first = max((index for index, row in enumerate(rows) if row.startswith(start)), default=0)
    shown = rows[first:]
    while shown and not shown[-1]:
        shown.pop()
    return shown


class TerminalTest(ComparerTest):
    def on_pty(self, columns=80, **options):
        return KeptRows(self.start(columns=columns, **options), columns)

    def on_tmux(self, columns=80, **options):
        tmux = Tmux(self.folder, columns=columns, **options)
        self.addCleanup(tmux.close)
        return Rewrapping(tmux)

    def assertShows(self, terminal, start, rows):
        """Waits until the terminal shows `rows` from the last row that starts with `start` on."""
        wait_until(lambda: from_row(terminal.rows(), start) == rows)
        self.assertEqual(from_row(terminal.rows(), start), rows, terminal.rows())


class Keypad(TerminalTest):
    def test_keypad_keys_type_what_they_show_and_its_enter_is_enter(self):
        self.file("1+2-3.4*5", b"ab")
        self.file("67890", b"aB")
        terminal = self.on_tmux()
        tmux = terminal.tmux
        self.assertShows(terminal, ASK_1, [ASK_1])
        self.assertTrue(wait_until(lambda: tmux.pane("keypad_flag") == "1"))
        tmux.keys("KP1", "KP+", "KP2", "KP-", "KP3", "KP.", "KP4", "KP*", "KP5", "KPEnter")
        self.assertShows(terminal, ASK_1, [ASK_1 + "1+2-3.4*5", ASK_2])
        tmux.keys("KP6", "KP7", "KP8", "KP9", "KP0", "KPEnter")
        self.assertShows(terminal, ASK_2, [ASK_2 + "67890", "0001=62-42"])
        # At a difference the keypad's Enter stops, as Enter does.
        tmux.keys("KPEnter")
        self.assertEqual(tmux.exit_code(), 0)
        self.assertEqual(tmux.pane("keypad_flag"), "0", "the keypad is given back")


class ProgressLineTest(TerminalTest):
    """The progress line on a long stretch without differences."""

    SIZE = 48 * MIB
    STATUS = "СРАВНЕНО"
    # Columns the line keeps off at the end of its row: one where TERM is dumb, since such a
    # terminal may wrap at once what is written there. What an earlier, wider line left there
    # once the terminal narrowed cannot be blanked out either, and is not compared.
    SPARE_COLUMNS = 0

    def slow_pair(self):
        """Files "one" and "two" that differ in their last byte, and that difference's line."""
        content = patterned(self.SIZE)
        self.file("one", content)
        self.file("two", differing(content, {self.SIZE - 1: 0}))
        return f"{self.SIZE - 1:X}={content[-1]:02X}-00"

    def start_comparing(self, terminal):
        self.assertShows(terminal, ASK_1, [ASK_1])
        terminal.type("one\r")
        self.assertShows(terminal, ASK_2, [ASK_2])
        terminal.type("two\r")

    def assertStatusFits(self, terminal, columns, renewed_from=None, or_line=None):
        """Waits until the progress line shows alone on its row, whole or cut to `columns`,
        renewed since it showed `renewed_from`, and returns what it shows; or until `or_line`
        shows alone in its place, and returns None."""
        def reached(start):
            return [row[:columns - self.SPARE_COLUMNS].rstrip()
                    for row in from_row(terminal.rows(), start)]

        def status():
            rows = reached(self.STATUS)
            fits = (len(rows) == 1 and rows[0].startswith(self.STATUS) and rows[0] != renewed_from
                    and (len(rows[0]) == columns - self.SPARE_COLUMNS
                         or PROGRESS.fullmatch(rows[0].encode())))
            return rows[0] if fits else None

        def ended():
            return or_line is not None and reached(or_line) == [or_line]

        seen = []
        self.assertTrue(wait_until(lambda: seen.append(status()) or seen[-1] or ended()),
                        terminal.rows())
        return seen[-1]

    def resized_while_shown(self, terminal, line, sizes):
        self.start_comparing(terminal)
        shown = self.assertStatusFits(terminal, 80)
        for columns in sizes:
            terminal.resize(columns)
            shown = self.assertStatusFits(terminal, columns, renewed_from=shown[:columns])
        # However long the rest of the scan takes, waited for renewal by renewal.
        while shown is not None:
            shown = self.assertStatusFits(terminal, sizes[-1], renewed_from=shown, or_line=line)
        terminal.type("\r")

    def assertLeftNoTrace(self, terminal, line, sizes):
        """Once the run has ended: the rows the narrowest size cut stay cut; the difference line
        is on the progress line's row, and nothing is left of that."""
        self.assertTrue(wait_until(lambda: terminal.session.process.poll() is not None))
        narrowest = min(sizes) - self.SPARE_COLUMNS
        shown = [row[:narrowest].rstrip() for row in terminal.rows()]
        self.assertEnded(terminal.session, 0)
        expected = [row[:narrowest].rstrip() for row in rendered(self.dialogue().encode())]
        expected[self.dialogue().count("\n")] = line
        self.assertEqual(shown, expected)


class ProgressLine(ProgressLineTest):
    """It never wraps and leaves no trace."""

    def test_cut_to_the_width_on_a_narrow_terminal(self):
        for columns in (25, 30):
            with self.subTest(columns=columns):
                line = self.slow_pair()
                terminal = self.on_pty(columns, env=slowed(SLOW_READ_US))
                self.start_comparing(terminal)
                self.assertStatusFits(terminal, columns)
                self.assertEqual(terminal.screen.cursor.x, 0)
                self.assertShows(terminal, line, [line])
                terminal.type("\r")
                self.assertEnded(terminal.session, 0)


class ProgressLineResized(ProgressLineTest):
    """It never wraps and leaves no trace, whatever the resizes meanwhile."""

    def test_resized_where_rows_stay_as_they_stand(self):
        line = self.slow_pair()
        terminal = self.on_pty(80, env=slowed(RESIZED_READ_US))
        sizes = (30, 60, 20, 80)
        self.resized_while_shown(terminal, line, sizes)
        self.assertLeftNoTrace(terminal, line, sizes)


class DumbProgressLine(ProgressLineTest):
    """TERM=dumb: the blanks over a longer line before reach no further than the terminal is
    wide now, so that the line stays on its row once the terminal has narrowed."""

    SPARE_COLUMNS = 1

    def test_narrowed_while_shown(self):
        line = self.slow_pair()
        env = slowed(RESIZED_READ_US)
        env["TERM"] = "dumb"
        terminal = self.on_pty(80, env=env)
        sizes = (30,)
        self.resized_while_shown(terminal, line, sizes)
        self.assertLeftNoTrace(terminal, line, sizes)


class ProgressLineRewrapped(ProgressLineTest):
    """The same in a terminal that wraps its rows again on a resize."""

    def test_resized_where_rows_are_wrapped_again(self):
        line = self.slow_pair()
        terminal = self.on_tmux(env=slowed(RESIZED_READ_US))
        self.resized_while_shown(terminal, line, (30, 60, 20, 80))
        self.assertEqual(terminal.tmux.exit_code(), 0)
        self.assertEqual(terminal.rows()[:7], rendered((self.dialogue() + line).encode())[:7])
        self.assertEqual(from_row(terminal.rows(), line), [line])


class ProgressLineEndings(ProgressLineTest):
    def test_no_trace_after_any_ending_signal(self):
        breaks = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)
        others = (signal.SIGALRM, signal.SIGUSR1, signal.SIGUSR2, signal.SIGVTALRM,
                  signal.SIGPROF, signal.SIGPWR, signal.SIGRTMIN)
        for number in breaks + others:
            with self.subTest(signal=number):
                self.slow_pair()
                # Reads so slow that the end comes from the signal.
                session = self.start(env=slowed(50 * SLOW_READ_US))
                self.reply(session, ASK_1, "one\r")
                self.reply(session, ASK_2, "two\r")
                session.terminal.expect(PROGRESS)
                session.process.send_signal(number)
                is_break = number in breaks
                ended = self.assertEnded(session, 255 if is_break else -number)
                left = self.dialogue() + ("^C\r\n" if is_break else "")
                screen = pyte.Screen(80, 24)
                pyte.ByteStream(screen).feed(ended.shown)
                self.assertEqual([row.rstrip() for row in screen.display], rendered(left.encode()))
                # What the shell writes next starts a row of its own.
                self.assertEqual((screen.cursor.x, screen.cursor.y), (0, left.count("\n")))


def laid_out(text, columns):
    """The rows a terminal `columns` wide shows `text` (one column a character) on."""
    return [text[at:at + columns].rstrip() for at in range(0, len(text), columns)]


class ResizedWhileEditing(TerminalTest):
    """After a change of size the screen shows the prompt and the name being edited, laid out
    for the new width, and nothing above the prompt is written over."""

    NAME = "abcdefghijklmnopqrstuvwxyz0123"
    # The terminal's width, then what is typed at it.
    STEPS = ((40, "\x7f" * 14), (60, "XYZ"), (30, "\x7f" * 5 + "uvwxyz01234567"),
             (25, "\x7f" * 9), (80, "\x01abc"), (50, "\x06"))
    # Ctrl-A erases the line, Ctrl-F copies the rest of the previous name: none was entered.
    LEFT = "abc"

    def edited(self, terminal, check_above):
        """Types NAME at 80 columns, then goes through STEPS; `check_above(rows, prompt,
        before, columns)` sees the rows above the prompt once each step is shown."""
        self.file(self.LEFT, b"x")
        self.assertShows(terminal, ASK_1, [ASK_1])
        terminal.type(self.NAME)
        name = self.NAME
        self.assertShows(terminal, ASK_1, laid_out(ASK_1 + name, 80))
        for columns, typed in self.STEPS:
            before = terminal.rows()
            terminal.resize(columns)
            self.assertShows(terminal, ASK_1, laid_out(ASK_1 + name, columns))
            terminal.type(typed)
            for key in typed:
                name = {"\x7f": name[:-1], "\x01": "", "\x06": name}.get(key, name + key)
            self.assertShows(terminal, ASK_1, laid_out(ASK_1 + name, columns))
            rows = terminal.rows()
            prompt = max(index for index, row in enumerate(rows) if row.startswith(ASK_1))
            check_above(rows[:prompt], before, columns)
        self.assertEqual(name, self.LEFT)
        terminal.type("\r")
        self.assertShows(terminal, ASK_1, [ASK_1 + self.LEFT, ASK_2])
        terminal.type("\r")

    def test_where_rows_stay_as_they_stand(self):
        terminal = self.on_pty(80)

        def kept_above(above, before, columns):
            # The rows as they were, cut where the terminal narrowed.
            self.assertEqual(above, [row[:columns].rstrip() for row in before[:len(above)]])

        self.edited(terminal, kept_above)
        self.assertEnded(terminal.session, 0)

    def test_where_rows_are_wrapped_again(self):
        terminal = self.on_tmux(80)

        def banner_above(above, before, columns):
            # The banner, wrapped again for the width, is still there.
            self.assertEqual(above[:len(laid_out(BANNER.split("\r\n")[0], columns))],
                             laid_out(BANNER.split("\r\n")[0], columns))

        self.edited(terminal, banner_above)
        self.assertEqual(terminal.tmux.exit_code(), 0)
        # Wide again, the banner's rows join again, untouched.
        terminal.tmux.tmux("resize-window", "-t", "0", "-x", "80")
        self.assertEqual(terminal.rows()[:4], BANNER.split("\r\n")[:4])


class DraggedWhileEditing(TerminalTest):
    """A drag of the window's edge, 20 changes of size in a row: the prompt and the name are
    shown again for the size it settles at, in place where the terminal keeps its rows, and
    with at most one copy left where it wraps them again."""

    NAME = ResizedWhileEditing.NAME

    def dragged(self, terminal, sizes):
        """Types NAME, drags through `sizes`, erases all but "abc" and returns the rows then."""
        self.file("abc", b"x")
        self.assertShows(terminal, ASK_1, [ASK_1])
        terminal.type(self.NAME)
        self.assertShows(terminal, ASK_1, laid_out(ASK_1 + self.NAME, 80))
        for columns in sizes:
            terminal.resize(columns)
        self.assertShows(terminal, ASK_1, laid_out(ASK_1 + self.NAME, sizes[-1]))
        # Edited on as laid out for the last size.
        terminal.type("\x7f" * (len(self.NAME) - 3))
        self.assertShows(terminal, ASK_1, [ASK_1 + "abc"])
        rows = terminal.rows()
        terminal.type("\r")
        self.assertShows(terminal, ASK_1, [ASK_1 + "abc", ASK_2])
        terminal.type("\r")
        return rows

    def test_where_rows_stay_as_they_stand(self):
        terminal = self.on_pty(80)
        sizes = (78, 74, 70, 66, 62, 58, 54, 50, 46, 42, 38, 34, 30, 34, 38, 42, 46, 50, 54, 58)
        rows = self.dragged(terminal, sizes)
        self.assertEnded(terminal.session, 0)
        # The banner, cut where the terminal was narrowest, and the prompt once.
        banner = [row[:min(sizes)].rstrip() for row in BANNER.split("\r\n")[:4]]
        shown = banner + [ASK_1 + "abc"]
        self.assertEqual(rows, shown + [""] * (len(rows) - len(shown)))

    def test_where_rows_are_wrapped_again(self):
        terminal = self.on_tmux(80)
        sizes = (30,) + tuple(range(31, 50))
        rows = self.dragged(terminal, sizes)
        self.assertEqual(terminal.tmux.exit_code(), 0)
        banner = BANNER.split("\r\n")[0]
        self.assertEqual(rows[:len(laid_out(banner, sizes[-1]))], laid_out(banner, sizes[-1]))
        copies = [row for row in rows if row.startswith(ASK_1)]
        self.assertLessEqual(len(copies), 2, rows)
        self.assertEqual(copies[-1], ASK_1 + "abc")


class DumbTerminal(TerminalTest):
    """TERM=dumb: no sequence at all, the line edited with backspace, blank and line end."""

    def test_editing_a_wrapped_name_without_cursor_movement(self):
        self.file("abcdefg", b"x")
        terminal = self.on_pty(30, env=environment(TERM="dumb"))
        self.assertShows(terminal, ASK_1, [ASK_1])
        terminal.type("abcdefghijkl")
        self.assertShows(terminal, ASK_1, laid_out(ASK_1 + "abcdefghijkl", 30))
        # Back over the row's start: shown afresh on the next row.
        terminal.type("\x7f" * 5)
        self.assertShows(terminal, ASK_1, [ASK_1 + "abcdefg"])
        terminal.type("\r")
        self.assertShows(terminal, ASK_2, [ASK_2])
        terminal.type("\r")
        ended = self.assertEnded(terminal.session, 0)
        self.assertNotIn(b"\x1b", ended.shown)
        self.assertEqual(ended.keypad, b"", "no keypad mode asked of a dumb terminal")
        rows = terminal.rows()
        first_prompt = rows.index(ASK_1 + "abcdefghi")
        self.assertEqual(rows[first_prompt:first_prompt + 4],
                         [ASK_1 + "abcdefghi", "", ASK_1 + "abcdefg", ASK_2])


class MouseReports(ComparerTest):
    """A terminal left reporting the mouse: a click and its release are two ignored keys, in
    every encoding a terminal has for them, at column 250 as well."""

    CLICKS = (b"\x1b[M B+\x1b[M#B+", b"\x1b[<0;34;3M\x1b[<0;34;3m",
              # Beyond the normal encoding's largest column, a 0.
              b"\x1b[M \x00#\x1b[M#\x00#",
              # Column 250 as UTF-8 (mode 1005), SGR (1006) and urxvt (1015) have it.
              b"\x1b[M \xc4\x9a#\x1b[M#\xc4\x9a#", b"\x1b[<0;250;3M\x1b[<0;250;3m",
              b"\x1b[32;250;3M\x1b[35;250;3M")

    def test_a_click_types_nothing_and_answers_no_difference(self):
        for click in self.CLICKS:
            with self.subTest(click=click):
                self.file("a", b"xy")
                self.file("b", b"XY")
                session = self.start()
                self.reply(session, ASK_1, click + b"a\r")
                self.reply(session, ASK_2, "b\r")
                self.reply(session, "0000=78-58", click + b" ")
                self.reply(session, "0001=79-59", "\r")
                self.assertEnded(session, 0, BANNER + ASK_1 + "a\r\n" + ASK_2 + "b\r\n"
                                 + "0000=78-58\r\n0001=79-59")


class LateLineFeed(ComparerTest):
    """A line feed within 5 ms of the Enter that ends a name goes with it, as a paste's CR LF;
    one typed later is a key: at a difference it goes on, as Ctrl-J should."""

    def start_comparing(self):
        self.file("a", b"xyz")
        self.file("b", b"XYZ")
        session = self.start()
        self.reply(session, ASK_1, "a\r")
        session.expect(ASK_2)
        return session

    def test_a_line_feed_a_millisecond_after_the_enter_goes_with_it(self):
        # Only a pair of writes that came within 4 ms of each other tells; a busy machine may
        # take longer now and then.
        for _ in range(20):
            session = self.start_comparing()
            before = time.monotonic()
            session.send("b\r")
            time.sleep(0.001)
            session.send("\n")
            apart = time.monotonic() - before
            self.reply(session, "0000=78-58", "\r")
            ended = self.assertEnded(session, 0)
            if apart <= 0.004:
                break
        self.assertLessEqual(apart, 0.004, "no two writes came within 4 ms")
        self.assertShown(ended.shown, (BANNER + ASK_1 + "a\r\n" + ASK_2 + "b\r\n"
                                       + "0000=78-58").encode())

    def test_a_line_feed_typed_after_the_enter_of_a_name_is_a_key(self):
        session = self.start_comparing()
        session.send("b\r")
        session.expect("0000=78-58")
        # 20 ms after the Enter, and after its answer.
        time.sleep(0.02)
        session.send("\n")
        self.reply(session, "0001=79-59", "\r")
        self.assertEnded(session, 0, BANNER + ASK_1 + "a\r\n" + ASK_2 + "b\r\n0000=78-58\r\n"
                         + "0001=79-59")


class StoppedOutput(ComparerTest):
    """The terminal's output stopped (XOFF): an ending signal still ends the program, and
    lets the output go on first, so that its last texts reach the screen."""

    def test_an_ending_signal_ends_the_program_stuck_in_a_write(self):
        for number, code in ((signal.SIGINT, 255), (signal.SIGTERM, 255), (signal.SIGHUP, 255),
                             (signal.SIGALRM, -signal.SIGALRM)):
            for stuck in (False, True):
                with self.subTest(signal=number, stuck_in_a_write=stuck):
                    session = self.start()
                    session.expect(ASK_1)
                    termios.tcflow(session.slave, termios.TCOOFF)
                    if stuck:
                        # Its echo cannot go out.
                        session.send("a")
                        self.assertTrue(wait_until(lambda: in_write(session.process.pid)))
                    session.process.send_signal(number)
                    self.assertTrue(wait_until(lambda: session.process.poll() is not None))
                    # An echo stuck in its write is cut short by the signal, not sent again.
                    self.assertEnded(session, code,
                                     BANNER + ASK_1 + ("^C\r\n" if code == 255 else ""))

    def test_a_break_takes_the_progress_line_away_with_output_stopped(self):
        self.file("one", patterned(48 * MIB))
        self.file("two", patterned(48 * MIB))
        session = self.start(env=slowed(SLOW_READ_US))
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        session.terminal.expect(PROGRESS)
        termios.tcflow(session.slave, termios.TCOOFF)
        session.process.send_signal(signal.SIGTERM)
        ended = self.assertEnded(session, 255, stdout=None)
        self.assertEqual(rendered(ended.shown), rendered((self.dialogue() + "^C\r\n").encode()))



class KilledSession(ComparerTest):
    """tmux's session killed under the comparer, as its user closes it: exit code 255, nothing
    more written to the terminal or the standard output."""

    def test_at_a_prompt_and_at_a_key_wait(self):
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        self.file("one", b"ab")
        self.file("two", b"AB")
        ways = {"prompt": ((), ASK_1), "key wait": (("one", "two"), "0000=61-41")}
        for way, (names, shown) in ways.items():
            with self.subTest(at=way):
                self.kill_session_at(names, shown)

    def kill_session_at(self, names, shown):
        socket, counts, code, out = (os.path.join(self.folder, name)
                                     for name in ("tmux.socket", "counts", "code", "out"))
        for leftover in (counts, code, out):
            if os.path.exists(leftover):
                os.remove(leftover)
        variables = " ".join(shlex.quote(f"{name}={value}") for name, value in
                             with_failing_calls(counts=counts).items())
        # The shell around it outlives the hangup, to keep the comparer's exit code.
        command = (f"trap '' HUP; env -i {variables} {shlex.quote(BINARY)} > {out} 2>&1;"
                   f" echo $? > {code}")

        def tmux(*arguments):
            return subprocess.run(["tmux", "-u", "-S", socket, *arguments], env=environment(),
                                  check=True, capture_output=True, text=True).stdout

        tmux("-f", "/dev/null", "new-session", "-d", "-c", self.folder, "sh", "-c", command)
        screen = lambda: tmux("capture-pane", "-p", "-t", "0")  # noqa: E731
        for name in names:
            self.assertTrue(wait_until(lambda: screen().rstrip().endswith(":")), screen())
            tmux("send-keys", "-t", "0", "-l", name)
            tmux("send-keys", "-t", "0", "Enter")
        self.assertTrue(wait_until(lambda: shown in screen()), screen())
        tmux("kill-server")
        self.assertTrue(wait_until(lambda: os.path.exists(code) and os.path.getsize(code) > 0))
        with open(code) as ended, open(out, "rb") as written, open(counts, "rb") as counted:
            self.assertEqual((ended.read().strip(), written.read()), ("255", b""))
            self.assertEqual(struct.unpack_from("13I", counted.read())[12], 0)


if __name__ == "__main__":
    unittest.main()
