# SPDX-License-Identifier: MIT
"""The lister that CMake registers the end-to-end tests from finds every test a suite holds."""

import os
import tempfile
import textwrap
import unittest

from list_test_ids import test_ids

SUITES = {
    "window_test.py": """
        import unittest
        class GameTest(unittest.TestCase):
            def setUp(self): pass
        class WindowTest(GameTest):
            def test_frame(self): pass
            def test_steering(self): pass
        class Helper:
            def test_like_but_not_a_test_class_with_subclasses(self): pass
        class Uses(Helper):
            def test_own(self): pass
        """,
    "scan_test.py": """
        from window_test import GameTest
        class ScanTest(GameTest):
            def test_shared(self): pass
        class ProgressLine(ScanTest):
            def test_own(self): pass
        class Odd(GameTest):
            def test_odd(self): pass
        """,
    "terminals_test.py": """
        class ProgressLine:
            def test_rewrapped(self): pass
        """,
    "desktop.py": """
        class NotASuite:
            def test_never(self): pass
        """,
}


class ListTestIds(unittest.TestCase):
    def test_every_test_of_every_class_without_subclasses_is_listed_once(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, source in SUITES.items():
                with open(os.path.join(folder, name), "w") as f:
                    f.write(textwrap.dedent(source))
            self.assertEqual(sorted(test_ids(folder)), [
                "scan_test.Odd.test_odd",
                "scan_test.ProgressLine.test_own",
                "scan_test.ProgressLine.test_shared",
                "terminals_test.ProgressLine.test_rewrapped",
                "window_test.Uses.test_like_but_not_a_test_class_with_subclasses",
                "window_test.Uses.test_own",
                "window_test.WindowTest.test_frame",
                "window_test.WindowTest.test_steering",
            ])


if __name__ == "__main__":
    unittest.main()
