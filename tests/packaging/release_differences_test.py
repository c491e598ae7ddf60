# SPDX-License-Identifier: MIT
"""The package checks' expectations on Debian 12 and 13, from what each release's tools print."""

import unittest

from release_differences import appstream_notes, hardening_check_options

# The option lines of `hardening-check --help` in devscripts 2.23 (Debian 12) and 2.25 (Debian 13).
BOOKWORM_USAGE = "    --nocfprotection, -x\n    --quiet, -q\n"
TRIXIE_USAGE = "    --nocfprotection, -x\n    --nobranchprotection, -B\n    --quiet, -q\n"


class HardeningCheckOptions(unittest.TestCase):
    def test_each_release_and_machine_leaves_out_only_the_marks_it_cannot_give(self):
        for machine, usage, options in [
            ("x86_64", BOOKWORM_USAGE, ["--nocfprotection"]),
            ("x86_64", TRIXIE_USAGE, ["--nocfprotection", "--nobranchprotection"]),
            ("aarch64", TRIXIE_USAGE, []),
            ("aarch64", BOOKWORM_USAGE, []),
        ]:
            with self.subTest(machine=machine, usage=usage):
                self.assertEqual(hardening_check_options(machine, usage), options)


class AppstreamNotes(unittest.TestCase):
    def test_only_releases_before_appstream_1_know_no_developer_element(self):
        for version, notes in [
            ("0.16.1", {"cid-maybe-not-rdns", "unknown-tag"}),
            ("1.0.5", {"cid-maybe-not-rdns"}),
        ]:
            with self.subTest(version=version):
                self.assertEqual(appstream_notes(version), notes)


if __name__ == "__main__":
    unittest.main()
