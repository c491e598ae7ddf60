# SPDX-License-Identifier: MIT
"""The set-up scripts' choice of Debian packages: the name of clang's runtime on each release, and
what tools/ensure-packages says and does when a package is missing, absent from the archive, or
cannot be installed for want of root."""

import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
NO_SUCH_PACKAGE = "vorta-fcompare-no-such-package"
HOLDER = "vorta-fcompare-build-deps"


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
               cmake (>=3.25),
               libgtest-dev <!nocheck>,
               libfoo-dev [amd64] | libfoo-compat-dev,
               libarm-only-dev [arm64],
               libnot-on-amd64-dev [!amd64],
               python3:native <!nocheck>,
               docs-and-tests <!nocheck !nodoc>,
               tests-or-stage1 <!nocheck> <stage1>,
               docs-only <!nodoc>,
               only-without-tests <nocheck>,
# a comment between the lines
               pkgconf
build-depends-arch: libsdl2-dev (>= 2.0) <!cross>
Build-Depends-Indep: fonts-wine <!nocheck>
Standards-Version: 4.6.2

Package: example-game
Depends: ${misc:Depends}, ${shlibs:Depends}
Recommends: fonts-wine, libdecor-0-plugin-1-cairo | libdecor-0-plugin-1

Package: example-tool
Depends: ${misc:Depends}, libc6 (>= 2.36)
"""
BUILD_FIELDS = "Build-Depends Build-Depends-Arch Build-Depends-Indep"


def control_packages(path, fields, which="", architecture="amd64"):
    """What tools/packages.sh reads from the control file PATH, one relation a line."""
    result = subprocess.run(
        ["bash", "-c", 'source tools/packages.sh && control_packages "$@"', "_", path, fields, which,
         architecture], cwd=REPOSITORY, capture_output=True, text=True, check=True)
    return result.stdout.splitlines()


class ControlPackages(unittest.TestCase):
    def test_each_field_gives_the_relations_that_count_in_a_plain_build(self):
        with tempfile.NamedTemporaryFile("w", suffix=".control") as control:
            control.write(CONTROL)
            control.flush()
            for fields, which, architecture, packages in [
                ("Build-Depends", "", "amd64",
                 ["debhelper-compat (= 13)", "cmake (>= 3.25)",
                  "libfoo-dev | libfoo-compat-dev", "docs-only", "pkgconf"]),
                ("Build-Depends", "", "arm64",
                 ["debhelper-compat (= 13)", "cmake (>= 3.25)", "libfoo-compat-dev",
                  "libarm-only-dev", "libnot-on-amd64-dev", "docs-only", "pkgconf"]),
                ("Build-Depends", "check", "amd64",
                 ["libgtest-dev", "python3", "docs-and-tests", "tests-or-stage1"]),
                (BUILD_FIELDS, "", "amd64",
                 ["debhelper-compat (= 13)", "cmake (>= 3.25)",
                  "libfoo-dev | libfoo-compat-dev", "docs-only", "pkgconf", "libsdl2-dev (>= 2.0)"]),
                (BUILD_FIELDS, "check", "amd64",
                 ["libgtest-dev", "python3", "docs-and-tests", "tests-or-stage1", "fonts-wine"]),
                ("Recommends", "", "amd64",
                 ["fonts-wine", "libdecor-0-plugin-1-cairo | libdecor-0-plugin-1"]),
                ("Depends", "", "amd64", ["libc6 (>= 2.36)"]),
            ]:
                with self.subTest(fields=fields, which=which, architecture=architecture):
                    self.assertEqual(control_packages(control.name, fields, which, architecture),
                                     packages)

    def test_the_lists_hold_what_the_control_files_name_and_never_our_own_packages(self):
        lists = subprocess.run(
            ["bash", "-c", 'source tools/packages.sh && printf "%s\\n" "${SNAKE_PACKAGES[@]}" && '
             'echo -- && printf "%s\\n" "${TEST_PACKAGES[@]}"'], cwd=REPOSITORY,
            capture_output=True, text=True, check=True).stdout
        game, tests = (part.strip().splitlines() for part in lists.split("--\n"))
        self.assertIn("libsdl2-dev", game)
        self.assertIn("cmake (>= 3.25)", game)
        self.assertIn("fonts-wine", game)
        self.assertFalse([relation for relation in game if relation.startswith("debhelper-compat")])
        for package in ("libgtest-dev", "xvfb", "weston", "tmux", "python3-pyte"):
            self.assertIn(package, tests)
        self.assertEqual(len(tests), len(set(tests)))
        self.assertFalse({"fcompare", "vorta-snake"} & set(game + tests))


class Scripts(unittest.TestCase):
    """./run, ./test, tools/ensure-packages and tools/remove-packages copied into a scratch
    repository, with apt-get, sudo and id standing in so that nothing is installed; dpkg-query,
    dpkg-deb and apt-cache are this system's own, but that none of them sees the holder."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)
        self.root = self.scratch.name
        for part in ("run", "test", "tools", "debian/control", "debian/tests/control"):
            source = os.path.join(REPOSITORY, part)
            target = os.path.join(self.root, part)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            (shutil.copytree if os.path.isdir(source) else shutil.copy)(source, target)
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        self.calls = os.path.join(self.root, "calls")
        # apt-get keeps the package it is given to install, so that its Depends can be read.
        self.stand_in("apt-get", f'echo "apt-get $*" >>{self.calls}\n'
                                 f'for a; do case $a in *.deb) cp "$a" {self.root}/held.deb;; esac; done')
        # dpkg-query is the system's own, but for the holder: where ./test installed it, the
        # scripts here must not see it.
        self.stand_in("dpkg-query", f'case " $* " in *" {HOLDER} "*) exit 1;; esac\n'
                                    f'exec {shutil.which("dpkg-query")} "$@"')
        for tool in ("env", "bash", "dpkg-deb", "dpkg", "apt-cache", "dirname",
                     "mkdir", "mktemp", "rm", "cat", "sed", "awk", "grep", "tr", "cut", "paste",
                     "chmod", "tail", "find", "stat", "tee", "sort", "nproc", "cmake", "true", "tar", "gzip", "cp", "wc"):
            if shutil.which(tool):
                os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        self.user(os.getuid())

    def stand_in(self, name, body):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\n{body}\n")
        os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)

    def user(self, uid):
        self.stand_in("id", f'case "$1" in -u) echo {uid};; -un) echo tester;; *) echo uid={uid};; esac')

    def with_sudo(self):
        """A sudo that lets the user run the command, keeping the variables set before it."""
        self.stand_in("sudo", f'echo "sudo $*" >>{self.calls}\nexec env "$@"')

    def need(self, package):
        """Adds PACKAGE to what the game's build needs, in the scratch debian/control."""
        path = os.path.join(self.root, "debian", "control")
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text.replace("Build-Depends: ", f"Build-Depends: {package},\n ", 1))

    def script(self, *command):
        environment = dict(os.environ, PATH=self.bin, TMPDIR=self.root)
        return subprocess.run([os.path.join(self.root, command[0]), *command[1:]],
                              capture_output=True, text=True, env=environment, cwd=self.root)

    def read(self, path):
        if not os.path.exists(path):
            return ""
        with open(path) as f:
            return f.read()

    def test_wrong_arguments_are_named_in_one_line(self):
        for command, message in [
            (("test", "-x"), "./test: no such argument: -x (./test [--verbose]; ./test --help "
                             "tells more)\n"),
            (("test", "--verbose", "again"), "./test: one argument at most, not: --verbose again\n"),
            (("run",), "./run: which program? usage: ./run [--verbose] snake | ./run [--verbose] "
                       "fcompare\n"),
            (("run", "tetris"), "./run: no program tetris: usage: ./run [--verbose] snake | "
                                "./run [--verbose] fcompare\n"),
            (("tools/remove-packages", "--all"), "remove-packages: takes no arguments, not --all\n"),
        ]:
            with self.subTest(command=command):
                result = self.script(*command)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (2, "", message))
        self.assertEqual(self.read(self.calls), "")

    def test_a_foreign_build_folder_or_no_way_to_root_stops_them_with_one_line(self):
        root = re.escape(self.root)

        def foreign_build():
            # The build's files are this user's; the scripts run as another one.
            os.makedirs(os.path.join(self.root, "build", "release"))
            self.user(os.getuid() + 1)

        def no_root_and_no_sudo():
            shutil.rmtree(os.path.join(self.root, "build"))
            self.need(NO_SUCH_PACKAGE)
            self.user(1000)

        for case, prepare, pattern in [
            ("a build folder of someone else", foreign_build,
             rf"^build/ holds files of \S+, not yours \({root}/build\S*\): "
             rf"sudo chown -R tester: {root}/build\n$"),
            ("no root and no sudo", no_root_and_no_sudo,
             rf"^ensure-packages: installing {NO_SUCH_PACKAGE}( and \d+ more)? needs root: run "
             r"this as root, or as a user who may use sudo\n$"),
        ]:
            prepare()
            for command in (("test",), ("run", "snake")):
                with self.subTest(case=case, command=command):
                    result = self.script(*command)
                    self.assertEqual((result.returncode, result.stdout), (1, ""))
                    self.assertRegex(result.stderr, pattern)
        self.assertEqual(self.read(self.calls), "")
        # The comparer needs nothing of the game's, and everything else is here.
        self.assertNotIn(NO_SUCH_PACKAGE, self.script("run", "fcompare").stderr)

    def test_installed_packages_cost_one_query_and_nothing_else(self):
        result = self.script("tools/ensure-packages", "--for", "building", "dpkg", "bash",
                             "dpkg (>= 1.0) | no-such-alternative")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertEqual(self.read(self.calls), "")

    def test_a_package_absent_from_the_archive_is_named_and_the_rest_held_by_one_package(self):
        available = next(name for name in ("hello", "cowsay", "sl")
                         if "Installed: (none)" in subprocess.run(
                             ["apt-cache", "policy", name], capture_output=True, text=True).stdout)
        self.user(1000)
        self.with_sudo()
        result = self.script("tools/ensure-packages", "--for", "building", "dpkg", available,
                             "--for", "the fuzz targets", NO_SUCH_PACKAGE)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"ensure-packages: {NO_SUCH_PACKAGE}, needed for the fuzz targets, is not in "
                      "this system's package archive\n", result.stderr)
        log = os.path.join(self.root, "build", "logs", "packages.log")
        self.assertIn(f"the log: {log}\n", result.stdout)
        # What ran as root, through sudo.
        calls = [call for call in self.read(self.calls).splitlines() if call.startswith("sudo")]
        self.assertEqual(calls[:2], ["sudo true", "sudo DEBIAN_FRONTEND=noninteractive apt-get update"])
        self.assertRegex(calls[-1], r"^sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "
                                    r"--no-install-recommends \S+/vorta-fcompare-build-deps\.deb$")
        held = os.path.join(self.root, "held.deb")
        fields = subprocess.run(["dpkg-deb", "-f", held, "Package", "Version", "Depends"],
                                capture_output=True, text=True, check=True).stdout
        self.assertEqual(fields, "Package: vorta-fcompare-build-deps\nVersion: 1\n"
                                 f"Depends: {available}\n")
        # It keeps what this system had, for the removal to leave alone.
        before = subprocess.run(["dpkg-deb", "--fsys-tarfile", held], capture_output=True,
                                check=True).stdout
        self.assertIn(b"usr/share/vorta-fcompare-build-deps/packages-before", before)

    def test_the_uninstall_takes_away_the_files_of_the_manifest_and_nothing_else(self):
        build = os.path.join(self.root, "build", "release")
        prefix = os.path.join(self.root, "prefix")
        installed = [os.path.join(prefix, "bin", "fcompare"),
                     os.path.join(prefix, "games", "vorta-snake")]
        for path in installed + [os.path.join(prefix, "bin", "other")]:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").close()
        os.makedirs(build)
        with open(os.path.join(build, "install_manifest.txt"), "w") as f:
            f.write("\n".join(installed + [os.path.join(prefix, "gone-already")]) + "\n")
        result = self.script("tools/uninstall", build)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout, f"uninstall: removed 2 of the 3 files that "
                                        f"{build}/install_manifest.txt lists\n")
        self.assertEqual(sorted(os.listdir(os.path.join(prefix, "bin"))), ["other"])
        self.assertEqual(os.listdir(os.path.join(prefix, "games")), [])
        missing = self.script("tools/uninstall", os.path.join(self.root, "nowhere"))
        self.assertEqual(missing.returncode, 1)
        self.assertIn("nothing was installed from", missing.stderr)

    def test_with_nothing_held_the_removal_says_so_and_removes_nothing(self):
        result = self.script("tools/remove-packages")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "remove-packages: vorta-fcompare-build-deps is not installed: "
                             "nothing to remove\n", ""))
        self.assertEqual(self.read(self.calls), "")


if __name__ == "__main__":
    unittest.main()
