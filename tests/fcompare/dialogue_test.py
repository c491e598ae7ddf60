# SPDX-License-Identifier: MIT
"""The dialogue end to end: banner, prompts, file opening, line input, charsets."""

import os
import shutil
import socket
import subprocess
import tempfile
import unittest

from terminal_session import (ASK_1, ASK_2, BANNER, NOBODY, ComparerTest, environment)


class BannerAndPrompts(ComparerTest):
    def test_identical_files_end_silently_after_exact_dialogue(self):
        session = self.compare(b"same bytes\n" * 40, b"same bytes\n" * 40)
        self.assertEnded(session, 0, self.dialogue())

    def test_empty_first_name_ends_at_once(self):
        session = self.start()
        self.reply(session, ASK_1, "\r")
        self.assertEnded(session, 0, BANNER + ASK_1 + "\r\n")

    def test_empty_second_name_ends_at_once(self):
        self.file("a", b"x")
        session = self.start()
        self.reply(session, ASK_1, "a\r")
        self.reply(session, ASK_2, "\r")
        self.assertEnded(session, 0, BANNER + ASK_1 + "a\r\n" + ASK_2 + "\r\n")


class Reprompting(ComparerTest):
    def test_names_that_do_not_open_are_asked_again_without_a_message(self):
        self.file("a", b"x")
        os.mkdir(os.path.join(self.folder, "folder"))
        os.mkfifo(os.path.join(self.folder, "fifo"))
        listening = socket.socket(socket.AF_UNIX)
        self.addCleanup(listening.close)
        listening.bind(os.path.join(self.folder, "socket"))
        session = self.start()
        for name in ("missing", "folder", "fifo", "socket", "/dev/null", "a"):
            self.reply(session, ASK_1, name + "\r")
        for name in ("fifo", "missing", ""):
            self.reply(session, ASK_2, name + "\r")
        self.assertEnded(session, 0,
                         BANNER + ASK_1 + "missing\r\n" + ASK_1 + "folder\r\n" + ASK_1 + "fifo\r\n"
                         + ASK_1 + "socket\r\n" + ASK_1 + "/dev/null\r\n" + ASK_1 + "a\r\n"
                         + ASK_2 + "fifo\r\n" + ASK_2 + "missing\r\n" + ASK_2 + "\r\n")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the comparer as another user")
    def test_read_only_files_open(self):
        session = self.compare(b"read only 1", b"read only 2", user=NOBODY, read_only=True)
        self.reply(session, "000A=31-32", "\r")
        self.assertEnded(session, 0)


class LineInput(ComparerTest):
    def test_editing_keys_and_recall_of_the_previous_line(self):
        self.file("alpha", b"1")
        self.file("alpha2", b"1")
        session = self.start()
        session.expect(ASK_1)
        # Esc is known as a lone Esc only once no sequence follows it: wait for its erasing echo.
        session.send("zz\x1b")
        session.expect("zz\b \b\b \b")
        # Ctrl-C, Tab and an arrow key are ignored; Backspace and Ctrl-S take back one character.
        session.send("al\x03\t\x1b[Dphx\x7fy\x13a\r")
        session.expect(ASK_2)
        # Ctrl-D copies one character of the previous line, Ctrl-F the rest of it.
        session.send("\x04\x01\x06\x02x\r")
        self.reply(session, ASK_2, "\x04" * 5 + "2\r")
        self.assertEnded(session, 0,
                         BANNER + ASK_1 + "zz\b \b\b \b" + "alphx\b \by\b \ba\r\n"
                         + ASK_2 + "a\b \balphax\r\n" + ASK_2 + "alpha2\r\n")

    def test_cyrillic_name_is_edited_by_character_and_cut_to_thirty(self):
        long_name = "ЖжЁё" * 7 + "Юю"
        self.file(long_name, b"1")
        self.file("файл", b"1")
        session = self.start()
        self.reply(session, ASK_1, "файлы\x7f\r")
        self.reply(session, ASK_2, long_name + "лишнее\r")
        self.assertEnded(session, 0,
                         BANNER + ASK_1 + "файлы\b \b\r\n" + ASK_2 + long_name + "лишнее\r\n")

    def test_line_takes_at_most_126_characters(self):
        self.file("a" * 30, b"1")
        session = self.start()
        self.reply(session, ASK_1, "a" * 130 + "\r")
        self.reply(session, ASK_2, "\r")
        self.assertEnded(session, 0, BANNER + ASK_1 + "a" * 126 + "\r\n" + ASK_2 + "\r\n")


class Charsets(ComparerTest):
    """Texts and typed names in the locale's charset; the locales are built for the test."""

    @classmethod
    def setUpClass(cls):
        if shutil.which("localedef") is None:
            raise unittest.SkipTest("localedef is not installed")
        cls.locales = tempfile.mkdtemp()
        for charmap in ("KOI8-R", "IBM866"):
            built = subprocess.run(["localedef", "-i", "ru_RU", "-f", charmap,
                                    os.path.join(cls.locales, "ru_RU." + charmap)],
                                   capture_output=True)
            if built.returncode != 0:
                raise unittest.SkipTest("cannot build ru_RU." + charmap + ": " + built.stderr.decode())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales)

    def dialogue_in(self, locale, codec):
        name = "файл".encode(codec)
        self.file(name, b"1")
        session = self.start(env=environment(LC_ALL=locale, LOCPATH=self.locales))
        self.reply(session, ASK_1.encode(codec), name + "ы".encode(codec) + b"\x7f\r")
        self.reply(session, ASK_2.encode(codec), b"\x06\r")
        self.assertEnded(session, 0,
                         (BANNER + ASK_1).encode(codec) + name + "ы".encode(codec) + b"\b \b\r\n"
                         + ASK_2.encode(codec) + name + b"\r\n")

    def test_koi8r_terminal(self):
        self.dialogue_in("ru_RU.KOI8-R", "koi8_r")

    def test_cp866_terminal_gets_the_original_bytes(self):
        self.dialogue_in("ru_RU.IBM866", "cp866")

    def test_c_locale_shows_utf8(self):
        session = self.start(env=environment(LC_ALL="C"))
        self.reply(session, ASK_1, "\r")
        self.assertEnded(session, 0, BANNER + ASK_1 + "\r\n")


if __name__ == "__main__":
    unittest.main()
