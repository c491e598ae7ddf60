# SPDX-License-Identifier: MIT
"""The scan end to end, on slowed reads where it needs a long stretch: the progress line, the
break key and other keys typed while the files are read, ending while a read is held, and files
changed or cut shorter during a key wait."""

import itertools
import os
import re
import signal
import time
import unittest

from comparison_test import differing
from terminal_session import (ASK_1, ASK_2, ComparerTest, rendered, slowed, wait_until,
                              with_failing_calls)

MIB = 1 << 20
PROGRESS = re.compile("СРАВНЕНО (\\d+)% \\((\\d+) ИЗ (\\d+) БАЙТ\\)".encode())
# Each read of a file takes this much longer: a 48 MiB pair then takes a few seconds.
SLOW_READ_US = 20000


def patterned(size):
    return (bytes(range(251)) * (size // 251 + 1))[:size]


class ScanTest(ComparerTest):
    SIZE = 48 * MIB

    def slow_pair(self, changes, read_us=SLOW_READ_US, one_processor=False):
        """Starts a run on two SIZE-byte files that differ by `changes`, each read slowed by
        `read_us`, and answers both prompts; returns the session and when the Enter after the
        second name went out."""
        content = patterned(self.SIZE)
        self.file("one", content)
        self.file("two", differing(content, changes))
        session = self.start(env=slowed(read_us), one_processor=one_processor)
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two")
        session.expect("two")
        started = time.monotonic()
        session.send("\r")
        session.expect("\r\n")
        return session, started

    def expect_progress(self, session):
        session.terminal.expect(PROGRESS)
        return session.terminal.match


class ProgressLine(ScanTest):
    def test_shows_after_a_second_and_leaves_no_trace(self):
        for one_processor in (False, True):
            with self.subTest(one_processor=one_processor):
                # Each worker reads 8 MiB in about 2.5 s: the difference comes seconds in.
                workers = 1 if one_processor else min(8, len(os.sched_getaffinity(0)))
                place = min(self.SIZE - 1, workers * 8 * MIB)
                session, started = self.slow_pair({place: 0}, one_processor=one_processor)
                match = self.expect_progress(session)
                self.assertGreaterEqual(time.monotonic() - started, 1.0)
                percent, compared, total = (int(group) for group in match.groups())
                self.assertEqual(total, self.SIZE)
                self.assertLess(compared, total)
                self.assertEqual(percent, compared * 100 // total)
                line = f"{place:0{len(f'{self.SIZE - 1:X}')}X}={patterned(self.SIZE)[place]:02X}-00"
                self.reply(session, line, "\r")
                ended = self.assertEnded(session, 0)
                elapsed = time.monotonic() - started
                shown_progress = PROGRESS.findall(ended.shown)
                self.assertLessEqual(len(shown_progress), 4 * elapsed + 1, "renewed too often")
                self.assertGreater(len(shown_progress), 1, "never renewed")
                # The same screen as a run too quick for the progress line.
                self.assertEqual(rendered(ended.shown),
                                 rendered((self.dialogue() + line).encode()))


class ProgressOfASmallPair(ScanTest):
    SIZE = 1 * MIB

    def test_a_slow_pair_within_one_piece_shows_its_steps(self):
        # Eight steps of both files, each read 0.15 s long: a scan of some 2.4 s, all of it
        # one piece, whose worker counts each step it has compared.
        step = 128 << 10
        session, started = self.slow_pair({}, read_us=150000)
        self.expect_progress(session)
        self.assertGreaterEqual(time.monotonic() - started, 1.0)
        ended = self.assertEnded(session, 0)
        counts = [int(compared) for _, compared, _ in PROGRESS.findall(ended.shown)]
        self.assertTrue(all(count % step == 0 for count in counts), counts)
        self.assertTrue(any(0 < count < self.SIZE for count in counts), counts)
        self.assertEqual(rendered(ended.shown), rendered(self.dialogue().encode()))


class TypedDuringScan(ScanTest):
    def test_a_break_ends_at_once_progress_shown_or_not(self):
        breaks = {"key": lambda session: session.send("\x1c"),
                  "SIGINT": lambda session: session.process.send_signal(signal.SIGINT)}
        for (way, send_break), progress in itertools.product(breaks.items(), (False, True)):
            with self.subTest(way=way, progress=progress):
                # Reads so slow that the scan would take far longer than the test allows: the
                # end comes from the break.
                session, _ = self.slow_pair({self.SIZE - 1: 0}, read_us=50 * SLOW_READ_US)
                if progress:
                    self.expect_progress(session)
                send_break(session)
                ended = self.assertEnded(session, 255)
                self.assertEqual(rendered(ended.shown), rendered((self.dialogue() + "^C\r\n")
                                                                 .encode()))
                self.assertTrue(ended.shown.endswith(b"^C\r\n"))

    def test_other_keys_wait_for_the_differences_in_order(self):
        first, second = self.SIZE - 2 * MIB, self.SIZE - 1
        session, _ = self.slow_pair({first: 0, second: 0})
        self.expect_progress(session)
        # An arrow key is passed over, the space answers the first line, Enter the second.
        session.send("\x1b[A \r")
        content = patterned(self.SIZE)
        lines = [f"{offset:X}={content[offset]:02X}-00" for offset in (first, second)]
        ended = self.assertEnded(session, 0)
        self.assertEqual(rendered(ended.shown),
                         rendered((self.dialogue() + lines[0] + "\r\n" + lines[1]).encode()))


    def test_keys_no_wait_takes_are_left_for_the_shell(self):
        session, _ = self.slow_pair({})
        self.expect_progress(session)
        session.send("ls\r")
        ended = self.assertEnded(session, 0)
        # Typed in raw mode: the carriage return is as it came.
        self.assertEqual(ended.unread, b"ls\r")


class BreakFromOutside(ComparerTest):
    def test_lines_answered_by_keys_typed_ahead_are_on_screen_before_the_break(self):
        size = MIB + 4096
        places = (0x10, 0x20, 0x30)
        content = patterned(size)
        self.file("one", content)
        self.file("two", differing(content, {place: content[place] ^ 0xFF for place in places}))
        held = os.path.join(self.folder, "held")
        # On one processor one worker reads the files. Held in its read of the second piece
        # (the second MiB), it leaves the program with every line of the first answered by the
        # keys typed ahead and kept back, for the program has not waited since.
        session = self.start(one_processor=True, env=with_failing_calls(
            call="read", file=os.path.realpath(os.path.join(self.folder, "two")), after=MIB,
            hold=held))
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r" + " " * len(places))
        self.assertTrue(wait_until(lambda: os.path.exists(held)))
        session.process.send_signal(signal.SIGTERM)
        ended = self.assertEnded(session, 255)
        lines = "".join(f"{place:06X}={content[place]:02X}-{content[place] ^ 0xFF:02X}\r\n"
                        for place in places)
        self.assertEqual(rendered(ended.shown), rendered((self.dialogue() + lines + "^C\r\n")
                                                         .encode()))


class EndsAtOnce(ComparerTest):
    def test_while_a_worker_is_held_in_a_read(self):
        # Where the held read lies: for 8 MiB the second file's third MiB, within what even one
        # worker reads ahead of the first line; a pair of one piece in its fifth step.
        held_at = {8 * MIB: 2 * MIB + 5, 1 * MIB: 512 * 1024 + 5}
        for size, one_processor in itertools.product(held_at, (False, True)):
            content = patterned(size)
            line = f"{0x10:0{len(f'{size - 1:X}')}X}={content[0x10] ^ 0xFF:02X}-{content[0x10]:02X}"
            # Enter at a difference, where a later piece is held; the quit key and a signal
            # while the scan waits for the read. A pair of one piece has no later one.
            ends = {"the quit key": ({}, "\x1c", 255, "^C\r\n"),
                    "SIGTERM": ({}, signal.SIGTERM, 255, "^C\r\n")}
            if size > MIB:
                ends["Enter"] = ({0x10: content[0x10] ^ 0xFF}, "\r", 0, line)
            for way, (changes, key, code, shown) in ends.items():
                with self.subTest(size=size, way=way, one_processor=one_processor):
                    self.end_while_held(content, changes, held_at[size], key, code, shown,
                                        one_processor)

    def end_while_held(self, content, changes, held_at, key, code, shown, one_processor):
        two = os.path.realpath(self.file("two", content).decode())
        self.file("one", differing(content, changes))
        held = os.path.join(self.folder, "held")
        # The read that carries `held_at` is made, then held until the file `held` goes.
        session = self.start(one_processor=one_processor, env=with_failing_calls(
            call="read", file=two, after=held_at, hold=held))
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        # Seen first: a signal while a text goes out may cut it short.
        session.expect(shown if changes else "two\r\n")
        self.assertTrue(wait_until(lambda: os.path.exists(held)))
        if isinstance(key, str):
            session.send(key)
        else:
            session.process.send_signal(key)
        self.assertEnded(session, code, self.dialogue() + shown)
        os.remove(held)


class ReadAgainAfterAWait(ComparerTest):
    def test_a_change_during_a_wait_that_blocked_is_seen(self):
        size = 3 * MIB
        old, new = 2 * MIB, MIB + 7
        content = patterned(size)
        self.file("one", content)
        two = self.file("two", differing(content, {0x10: 0, old: 0}))
        session = self.start()
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        lines = [f"{place:06X}={content[place]:02X}-00" for place in (0x10, new)]
        session.expect(lines[0])
        # The difference read ahead goes, a new one comes where all was equal.
        with open(two, "r+b") as file:
            file.seek(old)
            file.write(content[old:old + 1])
            file.seek(new)
            file.write(b"\x00")
        session.send(" ")
        self.reply(session, lines[1], " ")
        self.assertEnded(session, 0, self.dialogue() + lines[0] + "\r\n" + lines[1] + "\r\n")


class CutDuringWait(ComparerTest):
    def test_bytes_beyond_the_new_end_are_not_compared(self):
        # size, where the file is cut, which file: within one read, past 64 KiB, past a piece
        cases = ((8 << 10, 0x800, "two"), (300 << 10, 0x20000, "one"), (3 * MIB, 0x180000, "two"))
        for size, cut, name in cases:
            with self.subTest(size=size, cut=cut, file=name):
                # One difference before the cut is still shown; the one past it is not.
                places = (0x10, cut - 1, cut + 5)
                content = patterned(size)
                self.file("one", content)
                self.file("two", differing(content, {place: content[place] ^ 0xFF
                                                   for place in places}))
                session = self.start()
                self.reply(session, ASK_1, "one\r")
                self.reply(session, ASK_2, "two\r")
                digits = max(4, len(f"{size - 1:X}"))
                lines = [f"{place:0{digits}X}={content[place]:02X}-{content[place] ^ 0xFF:02X}"
                         for place in places]
                session.expect(lines[0])
                os.truncate(os.path.join(self.folder, name), cut)
                session.send(" ")
                self.reply(session, lines[1], " ")
                ended = self.assertEnded(session, 100, self.dialogue() + lines[0] + "\r\n"
                                         + lines[1] + "\r\n", stdout=None)
                self.assertErrorLine(ended.stdout, 100, "fcompare/comparison.cpp")

    def test_a_wait_after_keys_that_answer_nothing_still_sees_the_cut(self):
        size, cut = 8 << 10, 0x800
        places = (0x10, 0x20, cut + 5)
        content = patterned(size)
        self.file("one", content)
        self.file("two", differing(content, {place: content[place] ^ 0xFF for place in places}))
        session = self.start()
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        lines = [f"{place:04X}={content[place]:02X}-{content[place] ^ 0xFF:02X}"
                 for place in places]
        # The arrow key comes with the space: the second line's wait passes over it and waits
        # for the next key, a real wait in which the file is cut.
        self.reply(session, lines[0], " \x1b[A")
        session.expect(lines[1])
        os.truncate(os.path.join(self.folder, "two"), cut)
        session.send(" ")
        ended = self.assertEnded(session, 100, self.dialogue() + lines[0] + "\r\n" + lines[1]
                                 + "\r\n", stdout=None)
        self.assertErrorLine(ended.stdout, 100, "fcompare/comparison.cpp")


if __name__ == "__main__":
    unittest.main()
