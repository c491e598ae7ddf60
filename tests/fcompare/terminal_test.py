# SPDX-License-Identifier: MIT
"""The terminal end to end: given back on every way out, keys and line ends as typed or pasted,
names that only show what they hold, charsets without Cyrillic, and a FIFO left alone."""

import errno
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import pexpect
import pyte

from terminal_session import (ASK_1, ASK_2, BANNER, ComparerTest, stopped, wait_until,
                              with_failing_calls)

QUIT = "\x1c"
KIB = 1024
# Where the interposer counts the terminal's settings among its twelve counts, and, after them,
# the writes to a terminal that had hung up.
TCSETATTR = 8
HUNG_UP_WRITES = 12
# How long the comparer waits for the rest of an escape sequence, in seconds.
SEQUENCE_WAIT = 0.15

# Some of the signals below dump core by default: none is wanted in the test folders.
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def stopped_or_holding(pid, number):
    """Whether the process is stopped, or has signal `number` waiting, held back."""
    with open(f"/proc/{pid}/status") as status:
        fields = dict(line.split(":", 1) for line in status)
    waiting = int(fields["SigPnd"], 16) | int(fields["ShdPnd"], 16)
    return fields["State"].strip().startswith("T") or bool(waiting & (1 << (number - 1)))


def waits_for_a_reader(pid):
    """Whether the process is blocked opening a FIFO that nobody reads."""
    with open(f"/proc/{pid}/wchan") as place:
        return place.read() == "wait_for_partner"


class Endings(ComparerTest):
    """Each way a run ends, reached with the comparer waiting at the difference of "one" and
    "two"."""

    ENDINGS = {
        # name: (second file's change, key at the difference, exit code)
        "end": (False, " ", 0),
        "enter": (False, "\r", 0),
        "break": (False, QUIT, 255),
        "error line": (True, " ", 100),
    }

    def run_to_the_end(self, ending, **options):
        """Starts a run, answers the prompts and the difference; returns the session."""
        cut, key, _ = self.ENDINGS[ending]
        self.file("one", b"\x01" + bytes(128 * KIB - 1))
        self.file("two", bytes(128 * KIB))
        session = self.start(**options)
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        session.expect("0000=01-00")
        if cut:
            os.truncate(os.path.join(self.folder, "two"), 64 * KIB)
        session.send(key)
        return session

    def settings_made(self, ending):
        """How many times a run to `ending` sets the terminal: raw mode, the watches for the
        quit key while the files are read, the restore."""
        counts = os.path.join(self.folder, "counts")
        self.assertEnded(self.run_to_the_end(ending, env=with_failing_calls(counts=counts)),
                         self.ENDINGS[ending][2], stdout=None)
        with open(counts, "rb") as counted:
            return struct.unpack_from("12I", counted.read())[TCSETATTR]

    def test_a_stop_while_ending_leaves_the_terminal_given_back(self):
        for ending, (_, _, code) in self.ENDINGS.items():
            with self.subTest(ending=ending):
                held = os.path.join(self.folder, "held")
                # Held right after the last restore, the last setting of the terminal.
                session = self.run_to_the_end(
                    ending, job_control=True,
                    env=with_failing_calls(call="tcsetattr", at=self.settings_made(ending),
                                           hold=held))
                self.assertTrue(wait_until(lambda: os.path.exists(held)))
                job = session.job()
                os.kill(job, signal.SIGTSTP)
                self.assertTrue(wait_until(lambda: stopped_or_holding(job, signal.SIGTSTP)))
                os.kill(job, signal.SIGCONT)
                os.remove(held)
                self.assertEnded(session, code, stdout=None)

    def test_raw_mode_that_cannot_be_taken_again_after_a_stop_ends_the_run(self):
        self.file("one", b"a")
        self.file("two", b"b")
        # The fifth setting: raw mode, the quit key watched and no longer at the difference,
        # given back for the stop, raw mode again.
        session = self.start(job_control=True,
                             env=with_failing_calls(call="tcsetattr", at=5))
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        session.expect("0000=61-62")
        job = session.job()
        os.kill(job, signal.SIGTSTP)
        # Stopped indeed: a continue would drop a stop still waiting.
        self.assertTrue(wait_until(lambda: stopped(job)))
        os.kill(job, signal.SIGCONT)
        ended = self.assertEnded(session, errno.EIO, self.dialogue() + "0000=61-62",
                                 stdout=None)
        self.assertErrorLine(ended.stdout, errno.EIO, "console/raw_terminal.cpp")

    def test_every_other_ending_signal_gives_the_terminal_back(self):
        numbers = (signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGPIPE,
                   signal.SIGXCPU, signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGPROF,
                   signal.SIGPOLL, signal.SIGPWR, signal.SIGSYS, signal.SIGRTMIN, signal.SIGRTMAX)
        for number in numbers:
            for place in ("prompt", "wait"):
                with self.subTest(signal=number, place=place):
                    if place == "prompt":
                        session = self.start()
                        session.expect(ASK_1)
                    else:
                        self.file("one", b"a")
                        self.file("two", b"b")
                        session = self.start()
                        self.reply(session, ASK_1, "one\r")
                        self.reply(session, ASK_2, "two\r")
                        session.expect("0000=61-62")
                    session.process.send_signal(number)
                    # Ended by the signal itself, as its sender expects.
                    self.assertEnded(session, -number)

    def test_a_break_while_starting_is_still_a_break(self):
        held = os.path.join(self.folder, "held")
        # Held once the terminal is open, before any handler is in place.
        session = self.start(env=with_failing_calls(call="open", file="terminal", at=1,
                                                    hold=held))
        self.assertTrue(wait_until(lambda: os.path.exists(held)))
        session.process.send_signal(signal.SIGINT)
        os.remove(held)
        self.assertEnded(session, 255, "^C\r\n")


class HangUp(ComparerTest):
    """The terminal closed under the program (its window or session gone): exit code 255 and no
    write to the terminal after, however the program learns of it first."""

    def hang_up_when(self, ready, held=None):
        """Starts a run on "one" and "two", lets `ready(session)` bring it where the hangup is
        to come, then closes the terminal's other end and checks the end."""
        counts = os.path.join(self.folder, "counts")
        settings = {"counts": counts}
        if held is not None:
            settings.update(call="read", file=os.path.realpath(os.path.join(self.folder, "two")),
                            after=5, hold=held)
        session = self.start(env=with_failing_calls(**settings))
        ready(session)
        session.terminal.close()
        stdout, stderr = session.process.communicate(timeout=20)
        os.close(session.slave)
        if held is not None:
            os.remove(held)
        self.assertEqual((session.process.returncode, stdout, stderr), (255, b"", b""))
        with open(counts, "rb") as counted:
            self.assertEqual(struct.unpack_from("13I", counted.read())[HUNG_UP_WRITES], 0)

    def test_at_a_prompt_at_a_key_wait_and_during_a_scan(self):
        self.file("one", b"ab" * (1 << 20))
        self.file("two", b"AB" * (1 << 20))
        held = os.path.join(self.folder, "held")

        def scanning(session):
            self.reply(session, ASK_1, "one\r")
            self.reply(session, ASK_2, "two\r")
            # The first read of the second file is held: the scan waits for it, the progress
            # line is a second away.
            self.assertTrue(wait_until(lambda: os.path.exists(held)))

        ways = {
            "prompt": (lambda session: session.expect(ASK_1), None),
            "key wait": (lambda session: (self.reply(session, ASK_1, "one\r"),
                                          self.reply(session, ASK_2, "two\r"),
                                          session.expect("000000=61-41")), None),
            "scan": (scanning, held),
        }
        for way, (ready, hold) in ways.items():
            with self.subTest(at=way):
                self.hang_up_when(ready, hold)


class Keys(ComparerTest):
    def test_pasted_cr_lf_is_one_line_end(self):
        self.file("a", b"x")
        self.file("b", b"y")
        session = self.start()
        self.reply(session, ASK_1, "a\r\nb\r\n")
        # The line feed after the second name does not answer the difference.
        self.reply(session, "0000=78-79", "\r")
        self.assertEnded(session, 0, BANNER + ASK_1 + "a\r\n" + ASK_2 + "b\r\n" + "0000=78-79")

    def test_line_ends_typed_before_the_start_still_end_the_names(self):
        self.file("one", b"x")
        self.file("two", b"y")
        session = self.start(typed_ahead=b"one\rtwo\r")
        self.reply(session, "0000=78-79", "\r")
        # The first line is the line discipline's echo, before the comparer took the terminal.
        self.assertEnded(session, 0, "one\r\ntwo\r\n" + self.dialogue() + "0000=78-79")

    def test_an_arrow_key_whose_bytes_come_apart_is_one_key(self):
        # As a remote login may deliver it: the rest of the sequence 60 ms after its start, within
        # the 150 ms the comparer waits for it (console/typed_keys.hpp). Only a run whose pieces
        # went out within that wait tells; a busy machine may take longer now and then.
        for _ in range(10):
            session = self.compare(b"ab", b"AB")
            session.expect("0000=61-41")
            apart = 0
            for start, rest in (("\x1b[", "A"), ("\x1bO", "P")):
                before = time.monotonic()
                session.send(start)
                time.sleep(0.06)
                session.send(rest)
                apart = max(apart, time.monotonic() - before)
            session.send("\r")
            ended = self.assertEnded(session, 0)
            if apart < SEQUENCE_WAIT:
                break
        self.assertLess(apart, SEQUENCE_WAIT, "no run sent a sequence's pieces within the wait")
        self.assertShown(ended.shown, (self.dialogue() + "0000=61-41").encode())

    def test_c1_controls_are_ignored_in_names(self):
        self.file("a2Jb", b"x")
        session = self.start()
        # U+009B is the 8-bit CSI: echoed, "2J" after it would clear the screen.
        self.reply(session, ASK_1, "a\u009b2J\u0085b\r")
        self.reply(session, ASK_2, "\r")
        self.assertEnded(session, 0, BANNER + ASK_1 + "a2Jb\r\n" + ASK_2 + "\r\n")


class Screen(ComparerTest):
    """What the user sees, as a terminal renders it, agrees with the name being typed."""

    def start_on(self, columns):
        session = self.start(columns=columns)
        session.expect(ASK_1)
        session.screen = pyte.Screen(columns, 24)
        session.stream = pyte.ByteStream(session.screen)
        session.fed = 0
        return session

    @staticmethod
    def rows_from_the_prompt(session, count):
        session.stream.feed(session.shown.getvalue()[session.fed:])
        session.fed = len(session.shown.getvalue())
        display = [row.rstrip() for row in session.screen.display]
        prompt = next((index for index, row in enumerate(display) if row.startswith(ASK_1)), 0)
        return display[prompt:prompt + count]

    def assertShows(self, session, rows):
        """Waits until the rows from the prompt's on show `rows` (trailing blanks dropped)."""
        deadline = time.monotonic() + 10
        while self.rows_from_the_prompt(session, len(rows)) != rows and time.monotonic() < deadline:
            try:
                session.terminal.read_nonblocking(4096, timeout=0.05)
            except pexpect.TIMEOUT:
                pass
        self.assertEqual(self.rows_from_the_prompt(session, len(rows)), rows)

    def test_wide_and_combining_characters_are_erased_whole(self):
        self.file("e", b"x")
        session = self.start_on(80)
        session.send("e\u0301中")
        self.assertShows(session, [ASK_1 + "é中"])
        session.send("\x7f")
        self.assertShows(session, [ASK_1 + "é"])
        session.send("\x7f")
        self.assertShows(session, [ASK_1])
        # The field looks empty and is: Enter ends the program rather than opening "e".
        session.send("\r")
        self.assertEnded(session, 0)

    def test_erasing_over_a_wrapped_name_goes_back_up(self):
        session = self.start_on(30)
        session.send("abcdefghijkl")
        self.assertShows(session, [ASK_1 + "abcdefghi", "jkl"])
        session.send("\x7f" * 5)
        self.assertShows(session, [ASK_1 + "abcdefg", ""])
        session.send("\x1b")
        self.assertShows(session, [ASK_1, ""])
        session.send("\r")
        self.assertEnded(session, 0)

    def test_a_wide_character_that_does_not_fit_goes_to_the_next_row(self):
        session = self.start_on(24)
        session.send("ab中")
        self.assertShows(session, [ASK_1 + "ab", "中"])
        session.send("\x7fc")
        self.assertShows(session, [ASK_1 + "abc", ""])
        session.send("d")
        self.assertShows(session, [ASK_1 + "abc", "d"])
        session.send("\x7f\x7f")
        self.assertShows(session, [ASK_1 + "ab", ""])
        session.send("\x7f\x7f\r")
        self.assertEnded(session, 0)


class Files(ComparerTest):
    def test_a_fifo_with_a_writer_waiting_is_left_alone(self):
        fifo = os.path.join(self.folder, "fifo")
        os.mkfifo(fifo)
        writer = subprocess.Popen(
            [sys.executable, "-c", "import sys; open(sys.argv[1], 'wb').write(b'x')", fifo])
        self.addCleanup(writer.kill)
        self.assertTrue(wait_until(lambda: waits_for_a_reader(writer.pid)))
        session = self.start()
        self.reply(session, ASK_1, "fifo\r")
        self.reply(session, ASK_1, "\r")
        self.assertEnded(session, 0, BANNER + ASK_1 + "fifo\r\n" + ASK_1 + "\r\n")
        # Still waiting for a reader: opened and closed, it would have died of SIGPIPE.
        self.assertTrue(waits_for_a_reader(writer.pid))
        with open(fifo, "rb") as reader:
            self.assertEqual(reader.read(), b"x")
        self.assertEqual(writer.wait(timeout=10), 0)


class Latin1(ComparerTest):
    """A terminal whose charset has no Cyrillic; its locale is built for the test."""

    @classmethod
    def setUpClass(cls):
        if shutil.which("localedef") is None:
            raise unittest.SkipTest("localedef is not installed")
        cls.locales = tempfile.mkdtemp()
        built = subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1",
                                os.path.join(cls.locales, "en_US.ISO-8859-1")],
                               capture_output=True)
        if built.returncode != 0:
            raise unittest.SkipTest("cannot build en_US.ISO-8859-1: " + built.stderr.decode())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales)

    def test_texts_carry_no_control_and_names_are_latin1(self):
        self.file(b"caf\xe9", b"x")
        session = self.start(env=self.environment_in_latin1())
        session.expect(b"1 ")
        session.expect(b":")
        # 0x9B is CSI in ISO-8859-1: ignored in a name.
        session.send(b"caf\x9b\xe9\r")
        session.expect(b"2 ")
        session.expect(b":")
        session.send(b"\r")
        ended = self.assertEnded(session, 0, stdout=b"")
        self.assertFalse([byte for byte in ended.shown if 0x80 <= byte <= 0x9F], ended.shown)
        self.assertIn(b":caf\xe9\r\n", ended.shown)
        self.assertEqual(ended.shown.count(b"\r\n"), 6, ended.shown)

    def environment_in_latin1(self):
        from terminal_session import environment
        return environment(LC_ALL="en_US.ISO-8859-1", LOCPATH=self.locales)


if __name__ == "__main__":
    unittest.main()
