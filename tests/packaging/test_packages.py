# SPDX-License-Identifier: MIT
"""Builds the Debian packages from a copy of the source tree with dpkg-buildpackage, twice in
folders of different names, and checks what a user of the installed packages gets: lintian finds
nothing to warn about, both builds are byte-identical, the files are in their places, the desktop
entry and the AppStream metainfo validate, the icons keep the pixel map's look, the manual pages
render, the binaries are hardened and their -dbgsym packages name source lines."""

import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = sys.argv[1]
BUILD_DIR = sys.argv[2]

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
EXPECTED_FILES = {
    "snake": {
        "usr/games/snake",
        "usr/share/applications/snake.desktop",
        "usr/share/metainfo/snake.metainfo.xml",
        "usr/share/man/man6/snake.6.gz",
        "usr/share/doc/snake/copyright",
        "usr/share/doc/snake/changelog.gz",
    } | {f"usr/share/icons/hicolor/{n}x{n}/apps/snake.png" for n in ICON_SIZES},
    "fcompare": {
        "usr/bin/fcompare",
        "usr/share/man/man1/fcompare.1.gz",
        "usr/share/doc/fcompare/copyright",
        "usr/share/doc/fcompare/changelog.gz",
    },
}
PROGRAMS = {"snake": "usr/games/snake", "fcompare": "usr/bin/fcompare"}
# Left over in a source tree by builds, at its top and in debian/: never part of the source.
BUILD_LEFTOVERS = {
    ".": re.compile(r"^(build|obj-.*|\.git)$"),
    "debian": re.compile(r"^(tmp|snake|fcompare|.*-dbgsym|\.debhelper|files|debhelper-build-stamp|"
                         r".*\.substvars|.*\.debhelper\.log)$"),
}


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs)


def files_under(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}


def rgba_pixels(png):
    """The picture as (width, height, rows of RGBA tuples)."""
    with open(png, "rb") as f:
        width, height = struct.unpack(">II", f.read(24)[16:24])
    data = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], check=True,
                          capture_output=True).stdout
    pixels = [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def visible(rows):
    """The picture with every fully transparent pixel alike, whatever colour it carries."""
    return [[pixel if pixel[3] else (0, 0, 0, 0) for pixel in row] for row in rows]


def copy_source(destination):
    def leftovers(folder, names):
        pattern = BUILD_LEFTOVERS.get(os.path.relpath(folder, SOURCE_DIR))
        return [name for name in names if pattern and pattern.match(name)]
    shutil.copytree(SOURCE_DIR, destination, ignore=leftovers, symlinks=True)


class DebianPackages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        # What the tools leave in the temporary folder (lintian its mldbm-elf-* caches) goes
        # with the scratch folder.
        os.environ["TMPDIR"] = os.path.join(cls.scratch.name, "tmp")
        os.mkdir(os.environ["TMPDIR"])
        # Two builds at once, in folders whose paths differ even in length, in other time zones
        # and locales, under other umasks.
        sources = [os.path.join(cls.scratch.name, "one", "vorta-fcompare"),
                   os.path.join(cls.scratch.name, "second", "tree", "vorta-fcompare")]
        settings = [({"TZ": "UTC", "LC_ALL": "C"}, 0o022),
                    ({"TZ": "XYZ-5:30", "LC_ALL": "C.UTF-8"}, 0o002)]
        builds = []
        for source, (variables, umask) in zip(sources, settings):
            copy_source(source)
            log = open(source + ".log", "w")
            env = dict(os.environ, DEB_BUILD_OPTIONS="parallel=2", **variables)
            builds.append((subprocess.Popen(["dpkg-buildpackage", "-us", "-uc"], cwd=source,
                                            env=env, umask=umask, stdout=log,
                                            stderr=subprocess.STDOUT), log))
        for process, log in builds:
            process.wait()
            log.close()
        for (process, log), source in zip(builds, sources):
            if process.returncode != 0:
                with open(log.name) as failed:
                    output = failed.read()
                errors = [line for line in output.splitlines() if "error" in line.lower()]
                raise AssertionError("dpkg-buildpackage failed:\n" + "\n".join(errors[:40])
                                     + "\n...\n" + output[-3000:])
        cls.outputs = [os.path.dirname(source) for source in sources]
        cls.build_log = sources[0] + ".log"
        cls.changes = glob.glob(os.path.join(cls.outputs[0], "*.changes"))[0]
        cls.debs = {}
        for deb in glob.glob(os.path.join(cls.outputs[0], "*.deb")):
            name = run("dpkg-deb", "-f", deb, "Package").stdout.strip()
            root = os.path.join(cls.scratch.name, "root-" + name)
            run("dpkg-deb", "-x", deb, root)
            cls.debs[name] = (deb, root)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def path(self, package, relative):
        return os.path.join(self.debs[package][1], relative)

    def field(self, package, name):
        return run("dpkg-deb", "-f", self.debs[package][0], name).stdout.strip()

    def test_lintian_finds_no_error_and_no_warning(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", "--info", "--pedantic",
                                 "--display-experimental", "--tag-display-limit", "0",
                                 self.changes], capture_output=True, text=True)
        complaints = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(complaints, [], result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_two_builds_of_one_tree_are_byte_identical(self):
        names = [sorted(os.path.basename(deb) for deb in glob.glob(os.path.join(out, "*.deb")))
                 for out in self.outputs]
        self.assertEqual(names[0], names[1])
        self.assertEqual(len(names[0]), 4)
        for name in names[0]:
            with self.subTest(package=name):
                contents = []
                for out in self.outputs:
                    with open(os.path.join(out, name), "rb") as deb:
                        contents.append(deb.read())
                self.assertTrue(contents[0] == contents[1], name + " differs between the builds")

    def test_each_program_and_its_debug_symbols_have_a_package(self):
        self.assertEqual(sorted(self.debs),
                         ["fcompare", "fcompare-dbgsym", "snake", "snake-dbgsym"])
        self.assertEqual(self.field("snake", "Section"), "games")
        self.assertEqual(self.field("fcompare", "Section"), "utils")
        for name, files in EXPECTED_FILES.items():
            with self.subTest(package=name):
                self.assertEqual(files_under(self.debs[name][1]), files)
                self.assertTrue(os.access(self.path(name, PROGRAMS[name]), os.X_OK))

    def test_dependencies_come_from_the_binaries(self):
        snake = self.field("snake", "Depends")
        fcompare = self.field("fcompare", "Depends")
        self.assertIn("libsdl2-2.0-0", snake)
        self.assertIn("libcairo2", snake)
        self.assertIn("libc6", fcompare)
        self.assertNotIn("libsdl2", fcompare)
        self.assertNotIn("libcairo", fcompare)

    def test_binaries_are_hardened(self):
        for name, program in PROGRAMS.items():
            with self.subTest(program=name):
                binary = self.path(name, program)
                dynamic = run("readelf", "-dW", binary).stdout
                self.assertRegex(dynamic, r"FLAGS_1\)\s+Flags: NOW PIE")
                self.assertIn("GNU_RELRO", run("readelf", "-lW", binary).stdout)
                symbols = run("readelf", "--dyn-syms", "-W", binary).stdout
                self.assertIn("__stack_chk_fail", symbols)
                self.assertNotIn(".symtab", run("readelf", "-SW", binary).stdout)
        # A binary shows fortified calls only where it makes one whose size the compiler knows,
        # so the compile lines of the build itself are the proof that every file was fortified.
        with open(self.build_log) as log:
            compiles = [line for line in log if re.search(r"\s-c\s\S+\.cpp\s*$", line)]
        self.assertGreater(len(compiles), 0, "the build log shows no compile line")
        for line in compiles:
            for flag in ("-D_FORTIFY_SOURCE=2", "-fstack-protector-strong"):
                self.assertIn(flag, line.split())

    def test_debug_symbols_name_source_lines_of_the_packaged_binary(self):
        binary = self.path("fcompare", PROGRAMS["fcompare"])
        build_id = re.search(r"Build ID: ([0-9a-f]+)", run("readelf", "-n", binary).stdout)[1]
        debug = self.path("fcompare-dbgsym",
                          f"usr/lib/debug/.build-id/{build_id[:2]}/{build_id[2:]}.debug")
        self.assertTrue(os.path.isfile(debug))
        main = re.search(r"([0-9a-f]+)\s+\d+\s+FUNC\s+GLOBAL\s+DEFAULT\s+\d+\s+main$",
                         run("readelf", "-sW", debug).stdout, re.MULTILINE)
        self.assertIsNotNone(main)
        place = run("addr2line", "-f", "-e", debug, "0x" + main[1]).stdout.splitlines()
        self.assertEqual(place[0], "main")
        self.assertRegex(place[1], r"fcompare/main\.cpp:\d+$")
        # Named relative to the source tree, whichever folder it was built in.
        self.assertNotIn(self.scratch.name, place[1])

    def test_desktop_entry_is_valid_and_starts_the_game(self):
        entry = self.path("snake", "usr/share/applications/snake.desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        with open(entry) as f:
            lines = set(f.read().splitlines())
        for line in ("Name=Vorta", "Exec=snake", "Icon=snake", "Categories=Game;ArcadeGame;"):
            self.assertIn(line, lines)
        self.assertTrue(any(line.startswith("Keywords=") for line in lines))

    def test_metainfo_validates_and_launches_the_desktop_entry(self):
        metainfo = self.path("snake", "usr/share/metainfo/snake.metainfo.xml")
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                                capture_output=True, text=True)
        issues = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
        # The component id stays plain until the project has a public home to name it after.
        self.assertEqual([issue.split()[2] for issue in issues], ["cid-desktopapp-is-not-rdns"],
                         result.stdout)
        with open(metainfo) as f:
            text = f.read()
        self.assertIn('<launchable type="desktop-id">snake.desktop</launchable>', text)
        for element in ("<content_rating", "<project_license>MIT<", "<release "):
            self.assertIn(element, text)

    def test_icons_are_whole_number_scales_of_the_pixel_map(self):
        def icon(n):
            return self.path("snake", f"usr/share/icons/hicolor/{n}x{n}/apps/snake.png")
        _, _, map32 = rgba_pixels(icon(32))
        _, _, map16 = rgba_pixels(icon(16))
        colours = {pixel for row in map32 for pixel in row}
        self.assertLessEqual(len(colours), 17)
        for size in ICON_SIZES:
            with self.subTest(size=size):
                width, height, pixels = rgba_pixels(icon(size))
                self.assertEqual((width, height), (size, size))
                base = map32 if size >= 32 else map16
                scale = size // len(base)
                margin = (size - len(base) * scale) // 2
                expected = [[(0, 0, 0, 0)] * size for _ in range(size)]
                for y in range(len(base) * scale):
                    for x in range(len(base) * scale):
                        expected[y + margin][x + margin] = base[y // scale][x // scale]
                self.assertTrue(visible(pixels) == visible(expected))
                self.assertLessEqual({p for row in pixels for p in row if p[3]}, colours)

    def test_man_pages_are_compressed_and_render_without_warnings(self):
        pages = [self.path("fcompare", "usr/share/man/man1/fcompare.1.gz"),
                 self.path("snake", "usr/share/man/man6/snake.6.gz")]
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

    def test_cmake_install_puts_the_packaged_files_in_place(self):
        root = os.path.join(self.scratch.name, "cmake-install")
        run("cmake", "--install", BUILD_DIR, "--prefix", "/usr",
            env=dict(os.environ, DESTDIR=root))
        packaged = {path.removesuffix(".gz") for name in PROGRAMS
                    for path in EXPECTED_FILES[name] if "/doc/" not in path}
        self.assertEqual(files_under(root), packaged)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
