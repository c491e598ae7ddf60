# SPDX-License-Identifier: MIT
"""The comparer in terminals other than a plain xterm: tmux (its keypad, its re-wrapping of rows
on a change of size) and a terminal that keeps its rows as they stand on a resize (pyte's
screen, resized with the pseudo-terminal, as xterm and the Linux console do)."""

import signal
import termios
import unittest

from terminal_session import ASK_1, ASK_2, BANNER, ComparerTest, wait_until
from tmux_session import Tmux


def in_write(pid):
    """Whether the process is in a write system call (blocked there, as it may be)."""
    with open(f"/proc/{pid}/syscall") as call:
        return call.read().split()[0] == "1"


class TmuxTest(ComparerTest):
    def tmux(self, **options):
        tmux = Tmux(self.folder, **options)
        self.addCleanup(tmux.close)
        return tmux

    def assertShows(self, tmux, rows, start=None):
        """Waits until tmux shows `rows` from the row that starts with `start` on (by default
        the first prompt's row)."""
        start = ASK_1 if start is None else start

        def from_start():
            shown = tmux.rows()
            first = next((index for index, row in enumerate(shown) if row.startswith(start)), 0)
            return shown[first:first + len(rows)]

        wait_until(lambda: from_start() == rows)
        self.assertEqual(from_start(), rows)


class Keypad(TmuxTest):
    def test_keypad_keys_type_what_they_show_and_its_enter_is_enter(self):
        self.file("1+2-3.4*5", b"ab")
        self.file("67890", b"aB")
        tmux = self.tmux()
        self.assertShows(tmux, [ASK_1])
        self.assertTrue(wait_until(lambda: tmux.pane("keypad_flag") == "1"))
        tmux.keys("KP1", "KP+", "KP2", "KP-", "KP3", "KP.", "KP4", "KP*", "KP5", "KPEnter")
        self.assertShows(tmux, [ASK_1 + "1+2-3.4*5", ASK_2])
        tmux.keys("KP6", "KP7", "KP8", "KP9", "KP0", "KPEnter")
        self.assertShows(tmux, [ASK_2 + "67890", "0001=62-42"], start=ASK_2)
        # At a difference the keypad's Enter stops, as Enter does.
        tmux.keys("KPEnter")
        self.assertEqual(tmux.exit_code(), 0)
        self.assertEqual(tmux.pane("keypad_flag"), "0", "the keypad is given back")


class LateLineFeed(ComparerTest):
    def test_a_line_feed_typed_after_the_enter_of_a_name_is_a_key(self):
        self.file("a", b"xy")
        self.file("b", b"XY")
        session = self.start()
        self.reply(session, ASK_1, "a\r")
        self.reply(session, ASK_2, "b\r")
        # Typed once the difference shows, long after the Enter: it goes on, as Ctrl-J should.
        self.reply(session, "0000=78-58", "\n")
        self.reply(session, "0001=79-59", "\r")
        self.assertEnded(session, 0, BANNER + ASK_1 + "a\r\n" + ASK_2 + "b\r\n0000=78-58\r\n"
                         + "0001=79-59")


class StoppedOutput(ComparerTest):
    """The terminal's output stopped (XOFF): an ending signal still ends the program."""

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
                    termios.tcflow(session.slave, termios.TCOON)
                    # Nothing written once the output stopped, not even the keypad's mode.
                    self.assertEnded(session, code, BANNER + ASK_1, terminal_writable=False)


if __name__ == "__main__":
    unittest.main()
