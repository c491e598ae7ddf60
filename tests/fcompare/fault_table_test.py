# SPDX-License-Identifier: MIT
"""Every kind of call the comparer makes on its files and terminal, and in its scan (the
wake-up's eventfd, a worker's start), failing in turn, for each way a run
ends: the first, second, ... call of a kind fails (EIO; EMFILE for eventfd, EAGAIN for a
thread's start, as a resource limit makes them fail), is interrupted (EINTR), or carries one
byte less than asked. An interrupted or short call changes nothing. A failing
one gives the error line after part of the dialogue, a name asked again (an opening), or
nothing (a look for holes, a thread's start, a read of the memory at hand); a break stays a
break. The terminal's settings are always those from before, unless giving them back is what
failed, and nothing is said on standard error (no sanitizer report)."""

import errno
import os
import re
import struct
import tempfile
import time
import unittest

import pexpect

from terminal_session import (ASK_1, ASK_2, ERROR_LINE, ComparerTest, Session,
                              with_failing_calls)

# In the interposer's order. Its last, poll, is left to the table of injected faults: how often
# the comparer waits for its workers depends on how soon they answer.
CALLS = ("open", "fstat", "fcntl", "lseek", "read", "write", "close", "tcgetattr", "tcsetattr",
         "eventfd", "pthread_create")
TRANSFERS = ("read", "write")
# The error each call fails with where EIO is not one of its own; these two are never
# interrupted.
FAILURES = {"eventfd": errno.EMFILE, "pthread_create": errno.EAGAIN}
DIFFERENCE = re.compile(rb"[0-9A-F]{4,}=[0-9A-F]{2}-[0-9A-F]{2}")
QUIT = "\x1c"
KIB = 1024


# Where the comparer learns the memory at hand and how far the system reads ahead.
SYSTEM_STATE = ("/proc/", "/sys/")


def failed_on(report):
    """The file the failing call was made on, as the interposer reported it, or ""."""
    try:
        with open(report) as reported:
            path = reported.read()
    except FileNotFoundError:
        return ""
    os.remove(report)
    return path


class Outcome:
    def __init__(self, ended, restored):
        self.code = ended.code
        self.shown = ended.shown
        self.stdout = ended.stdout
        self.stderr = ended.stderr
        self.restored = restored

    def result(self):
        return self.code, self.shown, self.stdout


class FaultTable(ComparerTest):
    """One way to end; subclasses say which by the files, the key at the difference and what
    happens before it."""

    SIZE = 300
    KEY = " "

    def before_key(self, folder):
        """What happens while the comparer waits at the difference."""

    def run_once(self, **settings):
        folder = tempfile.mkdtemp(dir=self.folder)
        for name, content in (("one", b"a"), ("two", b"b")):
            with open(os.path.join(folder, name), "wb") as out:
                out.write(bytes(5) + content + bytes(self.SIZE - 6))
        session = Session(folder, env=with_failing_calls(**settings), echo=False)
        answers = [re.compile(re.escape(ASK_1.encode())), re.compile(re.escape(ASK_2.encode())),
                   DIFFERENCE, pexpect.TIMEOUT]
        deadline = time.monotonic() + 20
        while session.process.poll() is None and time.monotonic() < deadline:
            seen = session.terminal.expect(answers, timeout=0.05)
            if seen == 0:
                session.send("one\r")
            elif seen == 1:
                session.send("two\r")
            elif seen == 2:
                self.before_key(folder)
                session.send(self.KEY)
        ended = session.end()
        return Outcome(ended, ended.settings_after == session.settings_before)

    def test_each_call_failing_in_turn(self):
        counts_file = os.path.join(self.folder, "counts")
        baseline = self.run_once(counts=counts_file)
        self.assertEqual(baseline.stderr, b"")
        self.assertTrue(baseline.restored)
        with open(counts_file, "rb") as counts:
            calls = dict(zip(CALLS, struct.unpack_from("12I", counts.read())))
        for call in CALLS:
            failure = FAILURES.get(call, errno.EIO)
            faults = ("failure",) + (() if call in FAILURES else ("EINTR",))
            faults += ("short",) if call in TRANSFERS else ()
            for fault in faults:
                for at in range(1, calls[call] + 1):
                    with self.subTest(call=call, fault=fault, at=at):
                        report = os.path.join(self.folder, "failed on")
                        settings = {"call": call, "at": at, "report": report}
                        if fault == "short":
                            settings["short"] = 1
                        else:
                            settings["errno"] = failure if fault == "failure" else errno.EINTR
                        outcome = self.run_once(**settings)
                        outcome.failed_on = failed_on(report)
                        self.assertEqual(outcome.stderr, b"")
                        if fault == "failure":
                            giving_back = call == "tcsetattr" and at == calls[call]
                            self.assertFailedSoundly(call, outcome, baseline, giving_back,
                                                     failure)
                        else:
                            self.assertEqual(outcome.result(), baseline.result())
                            self.assertTrue(outcome.restored)

    def assertFailedSoundly(self, call, outcome, baseline, giving_back, failure):
        if giving_back:
            # Reported, never a quiet end with the terminal raw: a run that ends well ends with
            # the error line, any other with its own code. A second try may bring the settings
            # back.
            self.assertEqual(outcome.shown, baseline.shown)
            if baseline.code != 0:
                self.assertEqual(outcome.result(), baseline.result())
                return
        else:
            self.assertTrue(outcome.restored, "the settings from before are back")
        if outcome.code == failure:
            match = ERROR_LINE.fullmatch(outcome.stdout)
            self.assertIsNotNone(match, outcome.stdout)
            self.assertEqual(int(match.group(1)), failure)
            self.assertTrue(baseline.shown.startswith(outcome.shown), outcome.shown)
            return
        self.assertFalse(giving_back, "a failed restore ends well")
        self.assertEqual(outcome.code, baseline.code, outcome.shown)
        asked_again = [baseline.shown.replace(answered, answered * 2, 1)
                       for answered in ((ASK_1 + "one\r\n").encode(), (ASK_2 + "two\r\n").encode())]
        if call in ("open", "fstat") and outcome.shown in asked_again:
            self.assertEqual(outcome.stdout, baseline.stdout)
        elif baseline.code == 255:
            # The break ends the run whatever failed on its way out: "^C" may be lost.
            self.assertEqual(outcome.stdout, b"")
            self.assertTrue(baseline.shown.startswith(outcome.shown), outcome.shown)
        elif call in ("lseek", "pthread_create") or (
                call == "read" and outcome.failed_on.startswith(SYSTEM_STATE)):
            # Only a look for holes may fail unnoticed, the file then read whole; a thread's
            # start, whose work the other workers or the caller then do; and a read of the
            # memory at hand, which then counts as no limit.
            self.assertEqual(outcome.result(), baseline.result())
        else:
            # The error line itself could not be written: its code is still the exit code.
            self.assertEqual((call, outcome.stdout), ("write", b""))
            self.assertEqual(outcome.shown, baseline.shown)


class AtTheEnd(FaultTable):
    """The comparison goes on after the difference and reaches the end."""


class AtEnter(FaultTable):
    KEY = "\r"


class AtBreak(FaultTable):
    KEY = QUIT


class AtTheErrorLine(FaultTable):
    """The second file is cut during the wait: the comparison ends with code 100."""

    SIZE = 128 * KIB

    def before_key(self, folder):
        os.truncate(os.path.join(folder, "two"), 64 * KIB)


del FaultTable

if __name__ == "__main__":
    unittest.main()
