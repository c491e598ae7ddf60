# SPDX-License-Identifier: MIT
"""The set-up scripts' choice of Debian packages: the name of clang's runtime on each release, and
what tools/ensure-packages says and does when a package is missing, absent from the archive, or
cannot be installed for want of root."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
NO_SUCH_PACKAGE = "vorta-fcompare-no-such-package"


def clang_runtime_package(version_text):
    """What tools/packages.sh names for a clang that printed VERSION_TEXT, or None."""
    result = subprocess.run(
        ["bash", "-c", 'source tools/packages.sh && clang_runtime_package "$1"', "_", version_text],
        cwd=REPOSITORY, capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


class ClangRuntimePackage(unittest.TestCase):
    def test_the_runtime_follows_the_major_version_of_each_release_clang(self):
        for release, version_text, package in [
            ("bookworm", "Debian clang version 14.0.6\nTarget: x86_64-pc-linux-gnu\n",
             "libclang-rt-14-dev"),
            ("trixie", "Debian clang version 19.1.7 (3+b1)\nTarget: x86_64-pc-linux-gnu\n",
             "libclang-rt-19-dev"),
            ("no clang", "", None),
        ]:
            with self.subTest(release=release):
                self.assertEqual(clang_runtime_package(version_text), package)

    @unittest.skipUnless(shutil.which("clang"), "clang is not installed")
    def test_this_system_archive_has_the_runtime_of_its_clang(self):
        version_text = subprocess.run(["clang", "--version"], capture_output=True,
                                      text=True).stdout
        package = clang_runtime_package(version_text)
        policy = subprocess.run(["apt-cache", "policy", package], capture_output=True, text=True)
        self.assertRegex(policy.stdout, r"Candidate: [^(]", package)


CONTROL = """\
# SPDX-License-Identifier: MIT
Source: example
Build-Depends: debhelper-compat (= 13),
               cmake (>= 3.25),
               libgtest-dev <!nocheck>,
               libfoo-dev [amd64] | libfoo-compat-dev,
               python3:native <!nocheck>,
# a comment between the lines
               pkgconf
Standards-Version: 4.6.2

Package: example-game
Depends: ${misc:Depends}, ${shlibs:Depends}
Recommends: fonts-wine, libdecor-0-plugin-1-cairo | libdecor-0-plugin-1

Package: example-tool
Depends: ${misc:Depends}, libc6 (>= 2.36)
"""


def control_packages(path, field, which=""):
    """What tools/packages.sh reads from the control file PATH, one package a line."""
    result = subprocess.run(
        ["bash", "-c", 'source tools/packages.sh && control_packages "$@"', "_", path, field, which],
        cwd=REPOSITORY, capture_output=True, text=True, check=True)
    return result.stdout.split()


class ControlPackages(unittest.TestCase):
    def test_each_field_gives_its_first_alternatives_without_qualifiers(self):
        with tempfile.NamedTemporaryFile("w", suffix=".control") as control:
            control.write(CONTROL)
            control.flush()
            for field, which, packages in [
                ("Build-Depends", "", ["debhelper-compat", "cmake", "libfoo-dev", "pkgconf"]),
                ("Build-Depends", "check", ["libgtest-dev", "python3"]),
                ("Recommends", "", ["fonts-wine", "libdecor-0-plugin-1-cairo"]),
                ("Depends", "", ["libc6"]),
            ]:
                with self.subTest(field=field, which=which):
                    self.assertEqual(control_packages(control.name, field, which), packages)

    def test_the_lists_hold_what_the_control_files_name_and_never_our_own_packages(self):
        lists = subprocess.run(
            ["bash", "-c", 'source tools/packages.sh && echo "${SNAKE_PACKAGES[*]}" && '
             'echo "${TEST_PACKAGES[*]}"'], cwd=REPOSITORY, capture_output=True, text=True,
            check=True).stdout.splitlines()
        game, tests = (line.split() for line in lists)
        self.assertIn("libsdl2-dev", game)
        self.assertIn("fonts-wine", game)
        self.assertNotIn("debhelper-compat", game)
        for package in ("libgtest-dev", "xvfb", "weston", "tmux", "python3-pyte"):
            self.assertIn(package, tests)
        self.assertEqual(len(tests), len(set(tests)))
        self.assertFalse({"fcompare", "vorta-snake"} & set(game + tests))


class EnsurePackages(unittest.TestCase):
    """tools/ensure-packages copied into a scratch repository, with apt-get and id standing in so
    that nothing is installed; dpkg-query and apt-cache are this system's own."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)
        root = self.scratch.name
        os.makedirs(os.path.join(root, "tools"))
        self.script = os.path.join(root, "tools", "ensure-packages")
        shutil.copy(os.path.join(REPOSITORY, "tools", "ensure-packages"), self.script)
        self.bin = os.path.join(root, "bin")
        os.makedirs(self.bin)
        self.calls = os.path.join(root, "calls")
        self.stand_in("apt-get", f'echo "apt-get $*" >>{self.calls}')
        # The system's own tools that the script uses, and no sudo.
        for tool in ("env", "bash", "dpkg-query", "apt-cache", "dirname", "mkdir"):
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        self.record = os.path.join(root, "build", "installed-packages")

    def stand_in(self, name, body):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\n{body}\n")
        os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)

    def ensure(self, *arguments, user_id="0"):
        self.stand_in("id", f"echo {user_id}")
        environment = dict(os.environ, PATH=self.bin)
        return subprocess.run([self.script, *arguments], capture_output=True, text=True,
                              env=environment)

    def read(self, path):
        if not os.path.exists(path):
            return ""
        with open(path) as f:
            return f.read()

    def test_installed_packages_cost_one_query_and_nothing_else(self):
        result = self.ensure("--for", "building", "dpkg", "bash")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertEqual(self.read(self.calls), "")

    def test_a_package_absent_from_the_archive_is_named_with_its_purpose_and_the_rest_installed(self):
        available = next(name for name in ("hello", "cowsay", "sl")
                         if "Installed: (none)" in subprocess.run(
                             ["apt-cache", "policy", name], capture_output=True, text=True).stdout)
        result = self.ensure("--for", "building", "dpkg", available,
                             "--for", "the fuzz targets", NO_SUCH_PACKAGE)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         f"ensure-packages: {NO_SUCH_PACKAGE}, needed for the fuzz targets, is "
                         "not in this system's package archive\n")
        calls = self.read(self.calls).splitlines()
        self.assertEqual(calls[0], "apt-get update -qq")
        self.assertEqual(calls[1], f"apt-get install -y -qq --no-install-recommends {available}")
        self.assertEqual(self.read(self.record), f"{available}\n")

    def test_without_root_and_without_sudo_one_line_says_so(self):
        result = self.ensure("--for", "the tests", NO_SUCH_PACKAGE, user_id="1000")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"ensure-packages: installing {NO_SUCH_PACKAGE} needs "
                                        "root: run this as root, or install sudo\n")
        self.assertEqual(self.read(self.calls), "")


if __name__ == "__main__":
    unittest.main()
