# SPDX-License-Identifier: MIT
"""Packs both programs with cpack, unpacks each .deb into a scratch root and checks what a user
of the installed package gets: files in their places, a valid desktop entry, clean man pages and
the library dependencies found from the binaries."""

import glob
import os
import struct
import subprocess
import sys
import tempfile
import unittest

CPACK_CONFIG = sys.argv[1]
PACKAGING_SOURCES = sys.argv[2]

EXPECTED_FILES = {
    "snake": [
        "usr/bin/snake",
        "usr/share/applications/snake.desktop",
        "usr/share/icons/hicolor/32x32/apps/snake.png",
        "usr/share/man/man6/snake.6",
    ],
    "fcompare": [
        "usr/bin/fcompare",
        "usr/share/man/man1/fcompare.1",
    ],
}


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs)


class DebianPackages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        out = os.path.join(cls.scratch.name, "out")
        run("cpack", "-G", "DEB", "--config", CPACK_CONFIG, "-B", out)
        cls.debs = {}
        for deb in glob.glob(os.path.join(out, "*.deb")):
            name = run("dpkg-deb", "-f", deb, "Package").stdout.strip()
            root = os.path.join(cls.scratch.name, "root-" + name)
            run("dpkg-deb", "-x", deb, root)
            cls.debs[name] = (deb, root)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_each_program_has_its_package_with_its_files(self):
        self.assertEqual(sorted(self.debs), sorted(EXPECTED_FILES))
        for name, files in EXPECTED_FILES.items():
            root = self.debs[name][1]
            for path in files:
                with self.subTest(package=name, path=path):
                    self.assertTrue(os.path.isfile(os.path.join(root, path)))
            with self.subTest(package=name, check="executable"):
                self.assertTrue(os.access(os.path.join(root, "usr/bin", name), os.X_OK))

    def test_dependencies_come_from_the_binaries(self):
        depends = {name: run("dpkg-deb", "-f", deb, "Depends").stdout
                   for name, (deb, _) in self.debs.items()}
        self.assertIn("libsdl2-2.0-0", depends["snake"])
        self.assertIn("libcairo2", depends["snake"])
        self.assertIn("libc6", depends["fcompare"])
        self.assertNotIn("libsdl2", depends["fcompare"])

    def test_icon_is_a_32_by_32_png(self):
        icon = os.path.join(self.debs["snake"][1], EXPECTED_FILES["snake"][2])
        with open(icon, "rb") as f:
            header = f.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", header[16:24]), (32, 32))

    def test_desktop_entry_is_valid_and_starts_the_game(self):
        entry = os.path.join(self.debs["snake"][1], EXPECTED_FILES["snake"][1])
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        with open(entry) as f:
            lines = set(f.read().splitlines())
        for line in ("Name=Vorta", "Exec=snake", "Icon=snake", "Categories=Game;ArcadeGame;"):
            self.assertIn(line, lines)

    def test_man_pages_render_without_warnings(self):
        pages = [os.path.join(self.debs["fcompare"][1], EXPECTED_FILES["fcompare"][1]),
                 os.path.join(self.debs["snake"][1], EXPECTED_FILES["snake"][3])]
        for page in pages:
            with self.subTest(page=os.path.basename(page)):
                lint = subprocess.run(["mandoc", "-T", "lint", "-W", "style", page],
                                      capture_output=True, text=True)
                self.assertEqual((lint.returncode, lint.stdout + lint.stderr), (0, ""))
                rendered = subprocess.run(["man", "--warnings", "-l", page], capture_output=True,
                                          text=True, env=dict(os.environ, MANPAGER="cat",
                                                              MANWIDTH="80"))
                self.assertEqual((rendered.returncode, rendered.stderr), (0, ""))
                self.assertIn("NAME", rendered.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
