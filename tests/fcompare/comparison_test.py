"""The comparison end to end: difference lines and their key waits, lengths, break, errors."""

import os
import signal
import subprocess
import time
import unittest

from terminal_session import (ASK_1, ASK_2, BANNER, BINARY, DIFFERENT_LENGTHS, ComparerTest)

MIB = 1 << 20


def differing(base, changes):
    changed = bytearray(base)
    for offset, value in changes.items():
        changed[offset] = value
    return bytes(changed)


class Differences(ComparerTest):
    def test_each_difference_waits_other_keys_go_on_enter_stops(self):
        first = bytes(range(256)) + bytes(44)
        second = differing(first, {0x03: 0xA0, 0xFF: 0x00, 0x100: 0x3C, 0x12A: 0x7F, 0x12B: 1})
        session = self.compare(first, second)
        # Space, Ctrl-C and a lone Esc go on; the last place in the partial block is reached.
        for line, key in (("0003=03-A0", " "), ("00FF=FF-00", "\x03"), ("0100=00-3C", "\x1b")):
            self.reply(session, line, key)
        self.reply(session, "012A=00-7F", "\r")
        self.assertEnded(session, 0, self.dialogue()
                         + "0003=03-A0\r\n00FF=FF-00\r\n0100=00-3C\r\n012A=00-7F")

    def test_extended_keys_do_not_end_the_wait(self):
        session = self.compare(b"ab", b"AB")
        self.reply(session, "0000=61-41", "\x1b[A\x1bOP\x1b[15~\x1b[[B\x1bx\r")
        self.assertEnded(session, 0, self.dialogue() + "0000=61-41")

    def test_keys_typed_ahead_answer_the_waits(self):
        self.file("one", b"abc")
        self.file("two", b"ABC")
        session = self.start()
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r \n")
        self.assertEnded(session, 0, self.dialogue() + "0000=61-41\r\n0001=62-42")

    def test_short_files_of_different_lengths(self):
        session = self.compare(b"abc", b"abd!")
        self.reply(session, "0002=63-64", "x")
        self.assertEnded(session, 0, self.dialogue() + DIFFERENT_LENGTHS + "0002=63-64\r\n")

    def test_longer_file_with_equal_start_gives_only_the_length_message(self):
        session = self.compare(b"x" * 10, b"x" * 11)
        self.assertEnded(session, 0, self.dialogue() + DIFFERENT_LENGTHS)


class LargeFiles(ComparerTest):
    def test_sizes_apart_by_64k_differ_and_offsets_grow_past_ffff(self):
        first = differing(bytes(70000), {0: 0x01, 0x10005: 0x02})
        second = bytes(70000) + bytes(65536)
        session = self.compare(first, second)
        for line in ("00000=01-00", "10005=02-00"):
            self.reply(session, line, " ")
        self.assertEnded(session, 0, self.dialogue() + DIFFERENT_LENGTHS
                         + "00000=01-00\r\n10005=02-00\r\n")


class BlockDevice(ComparerTest):
    def test_a_disk_is_sized_by_its_end_and_compared(self):
        image = self.file("image", differing(bytes(MIB), {0x80000: 0x01}))
        attached = subprocess.run(["losetup", "--find", "--show", "--read-only", image],
                                  capture_output=True, text=True)
        if attached.returncode != 0:
            self.skipTest("no loop device to attach: " + attached.stderr.strip())
        device = attached.stdout.strip()
        self.addCleanup(subprocess.run, ["losetup", "--detach", device], check=True)
        self.file("plain", bytes(MIB))
        session = self.start()
        self.reply(session, ASK_1, device + "\r")
        self.reply(session, ASK_2, "plain\r")
        self.reply(session, "80000=01-00", " ")
        self.assertEnded(session, 0, BANNER + ASK_1 + device + "\r\n" + ASK_2 + "plain\r\n"
                         + "80000=01-00\r\n")


class Break(ComparerTest):
    def test_quit_key_during_line_input(self):
        session = self.start()
        self.reply(session, ASK_1, "ab")
        self.reply(session, "ab", "\x1c")
        self.assertEnded(session, 255, BANNER + ASK_1 + "ab^C\r\n")

    def test_quit_key_during_key_wait(self):
        session = self.compare(b"a", b"b")
        self.reply(session, "0000=61-62", "\x1c")
        self.assertEnded(session, 255, self.dialogue() + "0000=61-62^C\r\n")

    def test_quit_key_is_the_one_the_terminal_had(self):
        session = self.start(quit_key=0x1D)
        self.reply(session, ASK_1, "a\x1cb")
        self.reply(session, "ab", "\x1d")
        self.assertEnded(session, 255, BANNER + ASK_1 + "ab^C\r\n")

    def test_signals_from_outside_act_as_break(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=signal.Signals(number).name):
                session = self.compare(b"a", b"b")
                session.expect("0000=61-62")
                session.process.send_signal(number)
                self.assertEnded(session, 255, self.dialogue() + "0000=61-62^C\r\n")


def wait_until(condition):
    deadline = time.monotonic() + 10
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.01)
    return condition()


def stopped(pid):
    with open(f"/proc/{pid}/stat") as status:
        return status.read().rsplit(")", 1)[1].split()[0] == "T"


class Stop(ComparerTest):
    def stop_at_first_difference(self):
        session = self.compare(b"ab", b"AB", job_control=True)
        session.expect("0000=61-41")
        raw = session.settings()
        self.assertNotEqual(raw, session.settings_before)
        job = session.job()
        os.kill(job, signal.SIGTSTP)
        self.assertTrue(wait_until(lambda: stopped(job)))
        self.assertEqual(session.settings(), session.settings_before)
        return session, job, raw

    def test_break_drops_the_keys_nobody_has_read(self):
        session, job, _ = self.stop_at_first_difference()
        # Typed while stopped, so the comparer has not read them when the break comes.
        session.send("xyz\r")
        session.expect("xyz\r\n")
        os.kill(job, signal.SIGINT)
        os.kill(job, signal.SIGCONT)
        ended = self.assertEnded(session, 255, self.dialogue() + "0000=61-41xyz\r\n^C\r\n")
        self.assertEqual(ended.unread, b"")

    def test_stop_from_outside_gives_the_terminal_back_until_continued(self):
        session, job, raw = self.stop_at_first_difference()
        os.kill(job, signal.SIGCONT)
        self.assertTrue(wait_until(lambda: session.settings() == raw))
        session.send(" ")
        self.reply(session, "0001=62-42", "\r")
        self.assertEnded(session, 0, self.dialogue() + "0000=61-41\r\n0001=62-42")


class RuntimeErrors(ComparerTest):
    def run_without_terminal(self, stdout):
        return subprocess.run([BINARY], stdin=subprocess.DEVNULL, stdout=stdout,
                              stderr=subprocess.PIPE, start_new_session=True, timeout=20)

    def test_without_a_terminal_the_console_cannot_open(self):
        ended = self.run_without_terminal(subprocess.PIPE)
        self.assertEqual(ended.stderr, b"")
        self.assertEqual(ended.returncode, 6)  # ENXIO: no controlling terminal
        self.assertErrorLine(ended.stdout, 6, "fcompare/main.cpp")

    def test_closed_standard_output_changes_nothing_else(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            ended = self.run_without_terminal(write_end)
        finally:
            os.close(write_end)
        self.assertEqual(ended.stderr, b"")
        self.assertEqual(ended.returncode, 6)

    def test_file_shrinking_during_the_run(self):
        paths = []
        for name, changes in (("one", {0: 0xAA}), ("two", {4 * MIB + 16: 0xBB})):
            path = self.file(name, b"")
            os.truncate(path, 8 * MIB)
            with open(path, "r+b") as file:
                for offset, value in changes.items():
                    file.seek(offset)
                    file.write(bytes([value]))
            paths.append(path)
        session = self.start()
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        session.expect("000000=AA-00")
        os.truncate(paths[1], 4 * MIB + 32)
        session.send(" ")
        self.reply(session, "400010=00-BB", " ")
        ended = self.assertEnded(session, 100, self.dialogue() + "000000=AA-00\r\n400010=00-BB\r\n",
                                 stdout=None)
        self.assertErrorLine(ended.stdout, 100, "fcompare/comparison.cpp")


if __name__ == "__main__":
    unittest.main()
