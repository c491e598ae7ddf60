# SPDX-License-Identifier: MIT
"""Files whose size says nothing of their content, compared by what they hold: the kernel's
pseudo files of /proc and /sys, and a file whose size a lying file system gives as 0; and one
file under two names, identical without a read."""

import os
import unittest

from terminal_session import (ASK_1, ASK_2, DIFFERENT_LENGTHS, ComparerTest, environment,
                              with_failing_calls)


def difference_lines(content1, content2):
    """Every difference line of the pair, as a one-by-one scan shows them."""
    length = min(len(content1), len(content2))
    digits = max(4, len(f"{max(length - 1, 0):X}"))
    return [f"{offset:0{digits}X}={one:02X}-{two:02X}"
            for offset, (one, two) in enumerate(zip(content1, content2)) if one != two]


def content(path):
    with open(path, "rb") as file:
        return file.read()


class TrustedOnlyByContent(ComparerTest):
    def compare_names(self, name1, name2, env=None):
        """Runs the comparer on two names, answering every difference with a space, and checks
        what it shows against what the files hold, read here."""
        expected = difference_lines(content(os.path.join(self.folder, name1)),
                                    content(os.path.join(self.folder, name2)))
        lengths = len(content(os.path.join(self.folder, name1))) != len(
            content(os.path.join(self.folder, name2)))
        session = self.start(env=env)
        self.reply(session, ASK_1, name1 + "\r")
        # Every difference answered ahead, as fast as the terminal takes the keys.
        self.reply(session, ASK_2, name2 + "\r" + " " * len(expected))
        dialogue = self.dialogue().replace("one", name1, 1).replace("two", name2, 1)
        shown = dialogue + (DIFFERENT_LENGTHS if lengths else "")
        shown += "".join(line + "\r\n" for line in expected)
        self.assertEnded(session, 0, shown)
        return expected

    def link(self, name, target):
        if not os.path.exists(target):
            self.skipTest(f"this system has no {target}")
        # Names of at most 30 characters: the files are reached through links.
        os.symlink(target, os.path.join(self.folder, name))

    def test_pseudo_files_against_each_other_a_copy_and_themselves(self):
        pairs = {
            "proc": ("/proc/version", "/proc/cmdline"),
            "sys": ("/sys/kernel/mm/transparent_hugepage/enabled",
                    "/sys/kernel/mm/transparent_hugepage/defrag"),
        }
        for system, (path1, path2) in pairs.items():
            with self.subTest(system=system):
                self.setUp()
                self.link("p1", path1)
                self.link("p2", path2)
                self.assertNotEqual(self.compare_names("p1", "p2"), [], "a pair that differs")
                # Against its copy in a regular file: identical; one byte longer: the lengths.
                self.file("copy", content(path1))
                self.assertEqual(self.compare_names("p1", "copy"), [])
                self.file("longer", content(path1) + b"!")
                self.assertEqual(self.compare_names("p1", "longer"), [])
                self.assertEqual(self.compare_names("p2", "p2"), [])

    def test_a_size_of_0_that_reads_more(self):
        self.file("one", b"content the size hides")
        self.file("two", b"content the size shows!")
        for lying in ("one", "two"):
            with self.subTest(lying=lying):
                env = with_failing_calls()
                env["SIZE_ZERO"] = os.path.realpath(os.path.join(self.folder, lying))
                self.assertEqual(len(self.compare_names("one", "two", env)), 4)

    def test_an_empty_file_is_read_once_and_found_empty(self):
        self.file("empty", b"")
        self.file("full", b"x")
        self.assertEqual(self.compare_names("empty", "full", environment()), [])


class OneFileUnderTwoNames(ComparerTest):
    def test_identical_without_a_read(self):
        path = self.file("one", os.urandom(3 << 20))
        os.link(path, os.path.join(os.fsencode(self.folder), b"hard"))
        os.symlink("one", os.path.join(self.folder, "soft"))
        # Any read of the file would fail: an error line, not the identical pair's silence.
        env = with_failing_calls(call="read", file=os.path.realpath(os.fsdecode(path)), at=1)
        for name in ("one", "hard", "soft"):
            with self.subTest(second_name=name):
                session = self.start(env=env)
                self.reply(session, ASK_1, "one\r")
                self.reply(session, ASK_2, name + "\r")
                shown = self.dialogue().replace("two", name, 1)
                self.assertEnded(session, 0, shown)


if __name__ == "__main__":
    unittest.main()
