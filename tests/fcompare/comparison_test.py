# SPDX-License-Identifier: MIT
"""The comparison end to end: difference lines and their key waits, lengths, break, errors."""

import errno
import os
import signal
import subprocess
import unittest

from terminal_session import (ASK_1, ASK_2, BANNER, BINARY, DIFFERENT_LENGTHS, NOBODY,
                              PROGRESS_LINE, ComparerTest, KEYPAD_GIVEN_BACK, KEYPAD_OWN_KEYS,
                              environment, failing, status_fields, stopped, wait_until,
                              with_failing_calls)

MIB = 1 << 20
# By its full path: a user's PATH has no /usr/sbin.
LOSETUP = "/usr/sbin/losetup"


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
        self.file("one", b"abcd")
        self.file("two", b"ABCD")
        session = self.start()
        self.reply(session, ASK_1, "one\r")
        # Ctrl-J (a line feed) is an ordinary key that goes on; only a carriage return stops.
        self.reply(session, ASK_2, "two\r \n\r")
        self.assertEnded(session, 0, self.dialogue() + "0000=61-41\r\n0001=62-42\r\n0002=63-43")

    def test_short_files_of_different_lengths(self):
        session = self.compare(b"abc", b"abd!")
        self.reply(session, "0002=63-64", "x")
        self.assertEnded(session, 0, self.dialogue() + DIFFERENT_LENGTHS + "0002=63-64\r\n")

    def test_longer_file_with_equal_start_gives_only_the_length_message(self):
        session = self.compare(b"x" * 10, b"x" * 11)
        self.assertEnded(session, 0, self.dialogue() + DIFFERENT_LENGTHS)


class LargeFiles(ComparerTest):
    def test_sizes_apart_by_a_power_of_two_differ_and_offsets_grow_past_ffff(self):
        self.file("one", differing(bytes(70000), {0: 0x01, 0x10005: 0x02}))
        for apart in (1 << 16, 1 << 32):
            with self.subTest(apart=apart):
                self.sparse_file("two", 70000 + apart)
                session = self.start()
                self.reply(session, ASK_1, "one\r")
                self.reply(session, ASK_2, "two\r")
                for line in ("00000=01-00", "10005=02-00"):
                    self.reply(session, line, " ")
                self.assertEnded(session, 0, self.dialogue() + DIFFERENT_LENGTHS
                                 + "00000=01-00\r\n10005=02-00\r\n")

    def test_differences_beyond_4_gib_show_offsets_in_full(self):
        size = (1 << 32) + (1 << 16)
        self.sparse_file("one", size, {0x5: 0xAA, 0xFFFFFFFF: 0x11})
        self.sparse_file("two", size, {0x100000010: 0xBB, size - 1: 0xCC})
        session = self.start()
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        lines = ("000000005=AA-00", "0FFFFFFFF=11-00", "100000010=00-BB", "10000FFFF=00-CC")
        for line in lines:
            self.reply(session, line, " ")
        self.assertEnded(session, 0, self.dialogue() + "".join(line + "\r\n" for line in lines))


class BlockDevice(ComparerTest):
    def test_a_disk_is_sized_by_its_end_and_compared(self):
        if not os.access(LOSETUP, os.X_OK):
            self.skipTest(f"no {LOSETUP} (util-linux) to attach a loop device with")
        image = self.file("image", differing(bytes(MIB), {0x80000: 0x01}))
        attached = subprocess.run([LOSETUP, "--find", "--show", "--read-only", image],
                                  capture_output=True, text=True)
        if attached.returncode != 0:
            self.skipTest("no loop device to attach: " + attached.stderr.strip())
        device = attached.stdout.strip()
        self.addCleanup(subprocess.run, [LOSETUP, "--detach", device], check=True)
        for plain_size, length_message in ((MIB, ""), (MIB + 1, DIFFERENT_LENGTHS)):
            with self.subTest(plain_size=plain_size):
                self.sparse_file("plain", plain_size)
                session = self.start()
                self.reply(session, ASK_1, device + "\r")
                self.reply(session, ASK_2, "plain\r")
                self.reply(session, "80000=01-00", " ")
                self.assertEnded(session, 0, BANNER + ASK_1 + device + "\r\n" + ASK_2
                                 + "plain\r\n" + length_message + "80000=01-00\r\n")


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

    def at_prompt(self):
        session = self.start()
        session.expect(ASK_1)
        return session, BANNER + ASK_1

    def in_line_editor(self):
        session = self.start()
        self.reply(session, ASK_1, "ab")
        session.expect("ab")
        return session, BANNER + ASK_1 + "ab"

    def in_key_wait(self):
        session = self.compare(b"a", b"b")
        session.expect("0000=61-62")
        return session, self.dialogue() + "0000=61-62"

    def test_signals_from_outside_act_as_break(self):
        for reach in (self.at_prompt, self.in_line_editor, self.in_key_wait):
            for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
                with self.subTest(place=reach.__name__, signal=signal.Signals(number).name):
                    session, shown = reach()
                    session.process.send_signal(number)
                    self.assertEnded(session, 255, shown + "^C\r\n")


def in_foreground(pid):
    """Whether the process's group is the one its terminal belongs to."""
    fields = status_fields(pid)
    return fields[2] == fields[5]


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
        # The shell gets the keypad back as well.
        session.expect(KEYPAD_GIVEN_BACK)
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

    def assertGoesOnInRawMode(self, session, raw):
        """Back in the foreground: raw again, the difference line shown again where the shell
        left the cursor, and the comparison goes on from where it stopped."""
        self.assertTrue(wait_until(lambda: session.settings() == raw))
        session.expect("\r0000=61-41")
        session.send(" ")
        self.reply(session, "0001=62-42", "\r")
        self.assertEnded(session, 0, self.dialogue() + "0000=61-41\r0000=61-41\r\n0001=62-42")

    def test_a_half_typed_name_is_shown_again_after_a_stop(self):
        self.file("one", b"ab")
        session = self.start(job_control=True)
        self.reply(session, ASK_1, "on")
        session.expect("on")
        job = session.job()
        os.kill(job, signal.SIGTSTP)
        self.assertTrue(wait_until(lambda: stopped(job)))
        os.kill(job, signal.SIGCONT)
        session.expect("\r" + ASK_1 + "on")
        session.send("e\r")
        self.reply(session, ASK_2, "\r")
        self.assertEnded(session, 0, BANNER + ASK_1 + "on\r" + ASK_1 + "one\r\n" + ASK_2
                         + "\r\n")

    def test_stop_from_outside_gives_the_terminal_back_until_continued(self):
        session, job, raw = self.stop_at_first_difference()
        os.kill(job, signal.SIGCONT)
        self.assertGoesOnInRawMode(session, raw)

    def continue_in_the_background(self):
        session, job, raw = self.stop_at_first_difference()
        shell = session.process.pid
        os.kill(shell, signal.SIGUSR1)
        self.assertTrue(wait_until(lambda: in_foreground(shell)))
        # As "bg" does: the job goes on, but the terminal is the shell's, so it stops again.
        os.kill(job, signal.SIGCONT)
        self.assertTrue(wait_until(lambda: stopped(job)))
        self.assertEqual(session.settings(), session.settings_before)
        return session, job, raw, shell

    def test_continued_in_the_background_it_leaves_the_terminal_to_the_shell(self):
        session, _, raw, shell = self.continue_in_the_background()
        os.kill(shell, signal.SIGUSR2)
        self.assertGoesOnInRawMode(session, raw)

    def test_a_break_ends_it_in_the_background(self):
        session, job, _, _ = self.continue_in_the_background()
        # As "kill %1" does. The terminal is the shell's, whose line discipline turns the line
        # feed after "^C" into CR LF.
        os.kill(job, signal.SIGTERM)
        os.kill(job, signal.SIGCONT)
        self.assertEnded(session, 255, self.dialogue() + "0000=61-41^C\r\r\n")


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

    def start_on_changing_pair(self):
        """A run on two 8 MiB files, stopped at its first difference; returns their paths."""
        one = self.sparse_file("one", 8 * MIB, {0: 0xAA})
        two = self.sparse_file("two", 8 * MIB, {4 * MIB + 16: 0xBB})
        session = self.start()
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        session.expect("000000=AA-00")
        return session, one, two

    def test_file_shrinking_during_the_run(self):
        session, _, two = self.start_on_changing_pair()
        os.truncate(two, 4 * MIB + 32)
        session.send(" ")
        self.reply(session, "400010=00-BB", " ")
        ended = self.assertEnded(session, 100, self.dialogue() + "000000=AA-00\r\n400010=00-BB\r\n",
                                 stdout=None)
        self.assertErrorLine(ended.stdout, 100, "fcompare/comparison.cpp")

    def test_file_growing_during_the_run_counts_up_to_its_first_size(self):
        session, one, two = self.start_on_changing_pair()
        for path, tail in ((one, b"\x00"), (two, b"\xFF")):
            with open(path, "ab") as file:
                file.write(tail * 4096)
        session.send(" ")
        self.reply(session, "400010=00-BB", " ")
        self.assertEnded(session, 0, self.dialogue() + "000000=AA-00\r\n400010=00-BB\r\n")


class InjectedFaults(ComparerTest):
    """A failing disk or terminal, as the failing_calls library makes them: the error line with
    the fault's code, every difference before it shown, the terminal given back."""

    DIFFERENCES = ("000010=AA-00", "100005=BB-00", "180000=CC-00")
    # What the user types, in order: the two names, then a space for each difference.
    ANSWERS = ((ASK_1, "one\r"), (ASK_2, "two\r")) + tuple((line, " ") for line in DIFFERENCES)

    def shown_after(self, answered):
        """What the terminal shows once `answered` of ANSWERS are given."""
        steps = ("one\r\n" + ASK_2, "two\r\n") + tuple(line + "\r\n" for line in self.DIFFERENCES)
        return BANNER + ASK_1 + "".join(steps[:answered])

    def test_faults(self):
        self.file("one", differing(bytes(2 * MIB), {0x10: 0xAA, 0x100005: 0xBB, 0x180000: 0xCC}))
        self.file("two", bytes(2 * MIB))
        one, two = (os.path.realpath(os.path.join(self.folder, name)) for name in ("one", "two"))
        typed_up_to_second_wait = len("one\rtwo\r ")
        shown_up_to_second_line = len(KEYPAD_OWN_KEYS + self.shown_after(3).encode())
        shown_up_to_the_end = len(KEYPAD_OWN_KEYS + self.shown_after(5).encode())
        # call, file, bytes before it fails, code, answers given, what is shown, failing place
        cases = (
            ("read", two, 0x140000, errno.EIO, 4, self.shown_after(4), "step_compare.cpp"),
            ("read", one, 0, errno.ENODATA, 2, self.shown_after(2), "step_compare.cpp"),
            # A read that fails within a piece: the difference just before the fault is shown.
            ("read", one, 0x100100, errno.EIO, 4, self.shown_after(4), "step_compare.cpp"),
            # The first close of the file is that of the scan's own descriptor of it, unless a
            # worker still reading (after a read again) is left to close that, unchecked: then
            # it is the file's own.
            ("close", two, 0, errno.EIO, 5, self.shown_after(5),
             ("scan_scheduler.cpp", "main.cpp")),
            ("write", "terminal", 0, errno.EIO, 0, "", "dialogue.cpp"),
            ("write", "terminal", shown_up_to_second_line, errno.EIO, 3, self.shown_after(3),
             "comparison.cpp"),
            # The keypad given back at the end: the terminal's last write.
            ("write", "terminal", shown_up_to_the_end, errno.EIO, 5, self.shown_after(5),
             "main.cpp"),
            ("read", "terminal", 0, errno.EIO, 0, self.shown_after(0), "dialogue.cpp"),
            ("read", "terminal", typed_up_to_second_wait, errno.EIO, 3,
             self.shown_after(3) + self.DIFFERENCES[1], "comparison.cpp"),
        )
        for call, file, after, code, answered, shown, place in cases:
            with self.subTest(call=call, file=os.path.basename(file), after=after):
                session = self.start(env=failing(call, file, after, code))
                for prompt, answer in self.ANSWERS[:answered]:
                    self.reply(session, prompt, answer)
                # A terminal that takes no more writes cannot have its keypad given back.
                ended = self.assertEnded(session, code, shown, stdout=None,
                                         terminal_writable=(call, file) != ("write", "terminal"))
                places = (place,) if isinstance(place, str) else place
                self.assertErrorLine(ended.stdout, code,
                                     tuple("fcompare/" + each for each in places))

    def test_a_scan_that_cannot_start_or_wait(self):
        self.file("one", bytes(2 * MIB))
        self.file("two", bytes(2 * MIB))
        # call, its settings, code, failing place: at the scan's start, or for the wait for
        # the workers, at the latest at its end.
        cases = (
            ("eventfd", {"at": 1}, errno.EMFILE, "piece_scan.cpp"),
            ("poll", {"at": 1, "file": "anon_inode:[eventfd]"}, errno.EIO, "comparison.cpp"),
        )
        for call, settings, code, place in cases:
            with self.subTest(call=call):
                session = self.start(env=with_failing_calls(call=call, errno=code, **settings))
                self.reply(session, ASK_1, "one\r")
                self.reply(session, ASK_2, "two\r")
                ended = self.assertEnded(session, code, self.dialogue(), stdout=None)
                self.assertErrorLine(ended.stdout, code, "fcompare/" + place)

    def start_slow_scan(self, env):
        """A run on a small pair whose reads take so long that the progress line is due before
        the scan's first piece is ready, up to the scan. The second name ends in CR LF, as
        pasted: no line feed is looked for in the scan's waits."""
        self.file("one", bytes(64 << 10))
        self.file("two", bytes(64 << 10))
        env["SLOW_READS_US"] = str(5_000_000)
        session = self.start(env=env)
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r\n")
        return session

    def test_a_terminal_that_fails_at_the_progress_line(self):
        # Nothing else is written after the dialogue, so the write that fails is the progress
        # line's, and the error line names it rather than a second try to take the line away.
        session = self.start_slow_scan(
            failing("write", "terminal", len(KEYPAD_OWN_KEYS + self.dialogue().encode())))
        ended = self.assertEnded(session, errno.EIO, self.dialogue(), stdout=None,
                                 terminal_writable=False)
        self.assertErrorLine(ended.stdout, errno.EIO, "fcompare/progress_line.cpp")

    def test_a_wait_that_fails_takes_the_progress_line_away(self):
        # The wake-up comes only once a read is done, seconds in: the first wait for it lasts
        # a second, after which the progress line shows, and the second fails.
        session = self.start_slow_scan(with_failing_calls(
            call="poll", at=2, file="anon_inode:[eventfd]", errno=errno.EIO))
        # The screen is the dialogue's alone, as after any failure of the scan.
        ended = self.assertEnded(session, errno.EIO, self.dialogue(), stdout=None)
        self.assertIsNotNone(PROGRESS_LINE.search(ended.shown), ended.shown)
        self.assertErrorLine(ended.stdout, errno.EIO, "fcompare/comparison.cpp")

    def test_closed_standard_output_still_gives_the_code(self):
        self.file("one", b"ab")
        self.file("two", b"AB")
        two = os.path.realpath(os.path.join(self.folder, "two"))
        session = self.start(env=failing("read", two), stdout_closed=True)
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        self.assertEnded(session, errno.EIO, self.dialogue())


class ResourceLimit(ComparerTest):
    def test_too_few_descriptors_for_the_scan_is_an_error_line(self):
        if "libubsan" in subprocess.run(["ldd", BINARY], capture_output=True, text=True).stdout:
            # Its checks probe memory through a pipe, which the limit leaves no room for.
            self.skipTest("the undefined behaviour sanitizer needs descriptors of its own")
        # The terminal and both files take the last three of six: the scan's wake-up finds none.
        self.file("one", b"a")
        self.file("two", b"b")
        session = self.start(open_files=6)
        self.reply(session, ASK_1, "one\r")
        self.reply(session, ASK_2, "two\r")
        ended = self.assertEnded(session, errno.EMFILE, self.dialogue(), stdout=None)
        self.assertErrorLine(ended.stdout, errno.EMFILE, "fcompare/piece_scan.cpp")



def sanitized():
    """Whether the comparer carries a sanitizer's runtime, which takes memory and descriptors of
    its own."""
    linked = subprocess.run(["ldd", BINARY], capture_output=True, text=True).stdout
    return any(runtime in linked for runtime in ("libasan", "libtsan", "libubsan"))


class FewThreads(ComparerTest):
    """However few of the scan's threads start, down to none, the comparison is the same."""

    SIZE = 9 * MIB
    # Differences in the first, a middle and the last of its 1 MiB pieces.
    CHANGES = {0x10: 0xAA, 4 * MIB + 5: 0xBB, 8 * MIB + 7: 0xCC}

    def compare_pair(self, **options):
        content = bytes(self.SIZE)
        changed = differing(content, self.CHANGES)
        session = self.compare(changed, content, **options)
        lines = ""
        for offset, value in self.CHANGES.items():
            line = f"{offset:06X}={value:02X}-00"
            self.reply(session, line, " ")
            lines += line + "\r\n"
        self.assertEnded(session, 0, self.dialogue() + lines)

    def test_thread_starts_failing_from_the_first_to_the_last(self):
        # The scan starts one worker per processor, at most 8 and at most one per piece.
        workers = min(8, len(os.sched_getaffinity(0)), self.SIZE // MIB)
        for at in range(1, workers + 1):
            with self.subTest(failing_start=at):
                self.compare_pair(env=with_failing_calls(call="pthread_create", at=at,
                                                         errno=errno.EAGAIN))

    def test_limits_from_the_shell(self):
        # LeakSanitizer's look at the end needs a thread of its own.
        cases = {"-u 1": {"env": environment(ASAN_OPTIONS="detect_leaks=0")}}
        if os.geteuid() == 0:
            # Limits on processes do not bind root; they bind another user. A user who runs the
            # tests is bound already.
            cases["-u 1"]["user"] = NOBODY
        if not sanitized():
            cases["-v 65536"] = {}
        for limits, options in cases.items():
            with self.subTest(limits=limits):
                if "user" in options:
                    # That user must reach the program.
                    reachable = subprocess.run(["test", "-x", BINARY], user=NOBODY,
                                               group=NOBODY).returncode == 0
                    if not reachable:
                        self.skipTest("the program is not reachable for another user")
                self.compare_pair(limits=limits, **options)


if __name__ == "__main__":
    unittest.main()
