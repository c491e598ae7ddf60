# SPDX-License-Identifier: MIT
"""The icon as packaging gets it: main_icon_png writes MAINICON as a 32 x 32 PNG file."""

import os
import struct
import subprocess
import tempfile
import unittest

from programs import BUILT

MAIN_ICON_PNG = os.environ.get("MAIN_ICON_PNG") or os.path.join(BUILT, "main_icon_png")


class IconTest(unittest.TestCase):
    def test_the_icon_is_written_as_a_32_by_32_png_of_at_most_16_colours(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "snake.png")
            subprocess.run([MAIN_ICON_PNG, path], check=True, timeout=20)
            with open(path, "rb") as png:
                data = png.read()
            self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
            width, height = struct.unpack(">II", data[16:24])
            self.assertEqual((width, height), (32, 32))
            described = subprocess.run(
                ["convert", path, "-alpha", "off", "-format", "%k", "info:"],
                capture_output=True, text=True, check=True, timeout=20).stdout
            self.assertLessEqual(int(described), 16)
            self.assertGreater(int(described), 2)

    def test_it_says_how_to_use_it_and_fails_on_a_folder_it_cannot_write(self):
        self.assertEqual(subprocess.run([MAIN_ICON_PNG], capture_output=True).returncode, 2)
        failed = subprocess.run([MAIN_ICON_PNG, "/nonexistent/folder/icon.png"],
                                capture_output=True, text=True)
        self.assertEqual(failed.returncode, 1)
        self.assertIn("/nonexistent/folder/icon.png", failed.stderr)


if __name__ == "__main__":
    unittest.main()
