# SPDX-License-Identifier: MIT
"""The Windows release under Wine, as a Windows user meets it: the setup program run silently in
a prefix of the test's own, what it puts in place, the game started from there, its removal; the
zip unpacked and both programs started; and the release built once more, the same bytes.

WINDOWS_SETUP and WINDOWS_ZIP name the two files the windows preset's target "release" makes;
WINE_PREFIX_TEMPLATE the run's Wine prefix (see wine_prefix.py)."""

import getpass
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

from virtual_desktop import VirtualDesktop
from window_test import GameTest
from wine_prefix import QUIET, REGISTRY_FILES, WinePrefix

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fcompare"))
from terminal_session import ASK_1, BANNER, environment  # noqa: E402
from tmux_session import Tmux  # noqa: E402
from wine_test import shown_rows, wait_for  # noqa: E402

WINDOWS_SETUP = os.environ.get("WINDOWS_SETUP", "")
WINDOWS_ZIP = os.environ.get("WINDOWS_ZIP", "")
SOURCE_DIR = os.environ.get("SOURCE_DIR", "")
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VortaFcompare"
PROGRAM_FILES = os.path.join("drive_c", "Program Files", "Vorta")
START_MENU = os.path.join("drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu",
                          "Programs", "Vorta")
INSTALLED = {"snake.exe", "fcompare.exe", "LICENSE.txt", "README.txt", "uninstall.exe"}
FCOMPARE_ARGUMENTS = r'/k cd /d "%USERPROFILE%\Documents" && "C:\Program Files\Vorta\fcompare.exe"'
# Wine writes these in any prefix a program runs in: its temporary files, and the keys it keeps
# of the session, the devices and the fonts (Wine 10 keeps the devices' under ControlSet001).
WINE_OWN_FILES = ("drive_c/users/", "drive_c/windows/temp")
WINE_OWN_KEYS = ("Software\\\\Wine", "System\\\\CurrentControlSet", "System\\\\ControlSet001",
                 "Hardware", "Volatile Environment",
                 "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer",
                 "Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Fonts",
                 "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Fonts",
                 "System\\\\Setup")


def shell_link(path):
    """The few fields of a shell link (.lnk) a test looks at: the target, from its LinkInfo's
    local path, and the strings of its StringData, by name."""
    with open(path, "rb") as file:
        data = file.read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    link = {}
    if flags & 0x2:  # HasLinkInfo
        size, _, _, _, local_path = struct.unpack_from("<IIIII", data, at)
        link["target"] = data[at + local_path:data.index(b"\0", at + local_path)].decode("latin-1")
        at += size
    for bit, name in ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            # Wine counts a string's closing NUL too; Windows does not.
            link[name] = data[at + 2:at + 2 + 2 * count].decode("utf-16-le").rstrip("\0")
            at += 2 + 2 * count
    return link


def prefix_files(prefix):
    """The prefix's files and folders under drive_c, but those Wine itself writes."""
    found = set()
    for folder, dirs, files in os.walk(os.path.join(prefix.path, "drive_c")):
        for name in dirs + files:
            relative = os.path.relpath(os.path.join(folder, name), prefix.path)
            if not relative.startswith(WINE_OWN_FILES):
                found.add(relative)
    return found


def registry_keys(prefix):
    """The keys of the prefix's registry files with their values, but those Wine keeps itself."""
    keys = {}
    for file in REGISTRY_FILES:
        with open(os.path.join(prefix.path, file), encoding="utf-8", errors="replace") as reg:
            sections = reg.read().split("\n\n")
        for section in sections:
            if not section.startswith("["):
                continue
            header, _, body = section.partition("\n")
            key = header[1:header.index("]")]
            if not key.startswith(WINE_OWN_KEYS):
                # Wine's lines of times (#time=…) change whenever a key is written.
                keys[(file, key)] = [line for line in body.splitlines()
                                     if not line.startswith("#")]
    return keys


def uninstall_entry(env):
    said = subprocess.run(["wine", "reg", "query", UNINSTALL_KEY], env=env, capture_output=True,
                          text=True, timeout=120, check=True).stdout
    values = {}
    for line in said.splitlines():
        parts = line.strip().split("    ")
        if len(parts) == 3:
            values[parts[0]] = (parts[1], parts[2])
    return values


class InstallPrefix(WinePrefix):
    """A prefix that keeps Wine's menu builder out: it would copy the shortcuts to the desktop of
    the machine's own user."""

    def env(self, env=None):
        overrides = QUIET["WINEDLLOVERRIDES"] + ";winemenubuilder.exe=d"
        return dict(super().env(env), WINEDLLOVERRIDES=overrides)


@unittest.skipUnless(WINDOWS_SETUP and WINDOWS_ZIP and shutil.which("wine"),
                     "needs the Windows release (WINDOWS_SETUP, WINDOWS_ZIP) and Wine")
class ReleaseTest(GameTest):
    def wine(self, prefix, *command):
        """Runs a Windows program to its end and waits for every process it started."""
        subprocess.run(["wine", *command], env=prefix.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300, check=True)
        subprocess.run(["wineserver", "--wait"], env=prefix.env(), timeout=300, check=True)

    def prefix(self):
        prefix = InstallPrefix()
        prefix.__enter__()
        self.addCleanup(prefix.__exit__, None, None, None)
        return prefix

    def assertShowsTheGame(self, prefix, exe):
        with VirtualDesktop(wm="") as desktop:
            game = self.start(desktop, prefix.env(desktop.env), ("wine", exe))
            head = game.wait_for_head(lambda head: head[0] >= 110)
            self.assertEqual(head[1], 100)
            self.assertEqual(game.close(), (0, ""))

    def assertComparerStarts(self, prefix, command, folder_shown=None):
        """Runs `command` under Wine in a tmux pane: the banner and the first prompt show; an
        empty name ends the comparer, and with `folder_shown` the console goes on there. Its exit
        codes are the comparer's own tests' (under Wine 10 the status a Unix shell sees of a
        console program is now and then not the program's)."""
        folder = tempfile.mkdtemp(dir=os.path.dirname(prefix.path))
        line = " ".join(shlex.quote(part) for part in (shutil.which("wine"), *command))
        tmux = Tmux(folder, env=prefix.env(environment()), program=["/bin/sh", "-c", line])
        self.addCleanup(tmux.close)
        text = lambda: "\n".join(shown_rows(tmux))  # noqa: E731
        self.assertTrue(wait_for(lambda: text().endswith(ASK_1), 120), text())
        self.assertIn(BANNER.replace("\r\n", "\n"), text() + "\n")
        tmux.text("\r")
        if folder_shown:
            self.assertTrue(wait_for(lambda: text().endswith(folder_shown + ">"), 60), text())
            tmux.text("exit\r")
        tmux.exit_code()

    def test_the_setup_program_installs_silently_and_its_uninstaller_takes_all_of_it_away(self):
        prefix = self.prefix()
        files_before, keys_before = prefix_files(prefix), registry_keys(prefix)
        self.wine(prefix, WINDOWS_SETUP, "/S")

        program_files = os.path.join(prefix.path, PROGRAM_FILES)
        self.assertEqual(set(os.listdir(program_files)), INSTALLED)
        with zipfile.ZipFile(WINDOWS_ZIP) as release:
            for name in INSTALLED - {"uninstall.exe"}:
                with open(os.path.join(program_files, name), "rb") as installed:
                    self.assertEqual(installed.read(), release.read(
                        f"{release.namelist()[0]}{name}"), name)
        start_menu = os.path.join(prefix.path, START_MENU)
        self.assertEqual(set(os.listdir(start_menu)), {"Vorta.lnk", "fcompare.lnk"})
        game = shell_link(os.path.join(start_menu, "Vorta.lnk"))
        self.assertEqual(game["target"], r"C:\Program Files\Vorta\snake.exe")
        self.assertEqual(game["icon"], r"C:\Program Files\Vorta\snake.exe")
        comparer = shell_link(os.path.join(start_menu, "fcompare.lnk"))
        self.assertEqual(comparer["target"], r"C:\windows\system32\cmd.exe")
        self.assertEqual(comparer["arguments"], FCOMPARE_ARGUMENTS)

        entry = uninstall_entry(prefix.env())
        size = int(entry.pop("EstimatedSize")[1], 16)
        installed_kib = sum(os.path.getsize(os.path.join(program_files, name))
                            for name in INSTALLED) // 1024
        self.assertTrue(installed_kib - 5 <= size <= installed_kib + 5, (size, installed_kib))
        self.assertEqual(entry, {
            "DisplayName": ("REG_SZ", "Vorta and fcompare"),
            "DisplayVersion": ("REG_SZ", os.path.basename(WINDOWS_SETUP).split("-")[2]),
            "Publisher": ("REG_SZ", "The Vorta and fcompare developers"),
            "DisplayIcon": ("REG_SZ", r"C:\Program Files\Vorta\snake.exe,0"),
            "InstallLocation": ("REG_SZ", r"C:\Program Files\Vorta"),
            "UninstallString": ("REG_SZ", r'"C:\Program Files\Vorta\uninstall.exe"'),
            "QuietUninstallString": ("REG_SZ", r'"C:\Program Files\Vorta\uninstall.exe" /S'),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
            "StartMenuFolder": ("REG_SZ", "Vorta"),
        })

        # The shortcuts' commands, as the Start menu runs them.
        self.assertShowsTheGame(prefix, game["target"])
        self.assertComparerStarts(prefix, (comparer["target"], *shlex.split(
            comparer["arguments"].replace("\\", "\\\\"))),
            rf"C:\users\{getpass.getuser()}\Documents")

        self.wine(prefix, os.path.join(program_files, "uninstall.exe"), "/S")
        self.assertEqual(prefix_files(prefix) - files_before, set())
        keys_after = registry_keys(prefix)
        self.assertEqual({key: values for key, values in keys_after.items()
                          if keys_before.get(key) != values}, {})

    def test_the_zip_unpacked_starts_both_programs_and_its_texts_are_crlf(self):
        prefix = self.prefix()
        folder = os.path.join(prefix.path, "drive_c", "unpacked")
        with zipfile.ZipFile(WINDOWS_ZIP) as release:
            release.extractall(folder)
            top = release.namelist()[0]
        unpacked = os.path.join(folder, top)
        self.assertEqual(set(os.listdir(unpacked)), INSTALLED - {"uninstall.exe"})
        for name in ("README.txt", "LICENSE.txt"):
            with open(os.path.join(unpacked, name), "rb") as text:
                content = text.read()
            self.assertGreater(content.count(b"\r\n"), 10, name)
            self.assertEqual(content.count(b"\n"), content.count(b"\r\n"), name)
        self.assertShowsTheGame(prefix, os.path.join(unpacked, "snake.exe"))
        self.assertComparerStarts(prefix, (os.path.join(unpacked, "fcompare.exe"),))

    @unittest.skipUnless(SOURCE_DIR, "needs the source tree (SOURCE_DIR)")
    def test_the_release_built_once_more_in_another_tree_is_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as tree:
            for command in (["cmake", "--preset", "windows", "-B", tree],
                            ["cmake", "--build", tree, "--target", "release", "-j4"]):
                subprocess.run(command, cwd=SOURCE_DIR, stdout=subprocess.DEVNULL, timeout=900,
                               check=True)
            for built in (WINDOWS_SETUP, WINDOWS_ZIP):
                with open(built, "rb") as first, \
                        open(os.path.join(tree, os.path.basename(built)), "rb") as again:
                    self.assertTrue(first.read() == again.read(), f"{built} differs")


if __name__ == "__main__":
    unittest.main()
