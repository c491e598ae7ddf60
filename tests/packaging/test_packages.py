# SPDX-License-Identifier: MIT
"""Builds the Debian packages from a copy of the source tree with dpkg-buildpackage, twice in
folders of different names, and checks what a user of the installed packages gets: lintian finds
nothing to warn about, both builds are byte-identical, the files are in their places, the desktop
entry and the AppStream metainfo validate, the icons keep the pixel map's look, the manual pages
render, the binaries are hardened and their -dbgsym packages name source lines, the build ran the
unit tests, the installed names are the project's own, and the autopkgtests name every end-to-end
suite that can run against the installed programs."""

import glob
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from release_differences import appstream_notes, hardening_check_options

SOURCE_DIR = sys.argv[1]
BUILD_DIR = sys.argv[2]

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
GAME = "vorta-snake"
GAME_ID = "invalid.vorta_fcompare.vorta_snake"
EXPECTED_FILES = {
    GAME: {
        f"usr/games/{GAME}",
        f"usr/lib/{GAME}/forms-sdl.so",
        f"usr/share/applications/{GAME}.desktop",
        f"usr/share/metainfo/{GAME_ID}.metainfo.xml",
        f"usr/share/man/man6/{GAME}.6.gz",
        f"usr/share/doc/{GAME}/copyright",
        f"usr/share/doc/{GAME}/changelog.gz",
    } | {f"usr/share/icons/hicolor/{n}x{n}/apps/{GAME}.png" for n in ICON_SIZES},
    "fcompare": {
        "usr/bin/fcompare",
        "usr/share/man/man1/fcompare.1.gz",
        "usr/share/doc/fcompare/copyright",
        "usr/share/doc/fcompare/changelog.gz",
    },
}
PROGRAMS = {GAME: f"usr/games/{GAME}", "fcompare": "usr/bin/fcompare"}
# Programs of the Debian packages whose names come closest to the game's (apt-cache search snake,
# vorta): those in /usr/games and /usr/bin that `dpkg -c` lists for bookworm's snake4 1.0.14-1.1,
# vorta 0.8.10-1+deb12u1 and snakemake 7.21.0-1, and bsdgames 2.17-29+b1's snake games.
PROGRAMS_OF_OTHER_PACKAGES = {
    "bsdgames": {"snake", "snscore", "worm", "worms"},
    "snake4": {"snake4", "snake4scores"},
    "vorta": {"vorta"},
    "snakemake": {"snakemake", "snakemake-bash-completion"},
}
# End-to-end suites that cannot run against the installed programs, and why.
BUILD_TREE_ONLY_SUITES = {
    "icon_test": "checks main_icon_png, the build's icon writer, which is not installed",
    "wine_test": "runs snake.exe or fcompare.exe of the windows preset under Wine, which no "
                 "package holds",
    "release_test": "installs the windows preset's setup program and unpacks its zip under Wine",
}
# Left over in a source tree by builds, at its top and in debian/: never part of the source.
BUILD_LEFTOVERS = {
    ".": re.compile(r"^(build|obj-.*|\.git)$"),
    "debian": re.compile(r"^(tmp|vorta-snake|fcompare|.*-dbgsym|\.debhelper|files|debhelper-build-stamp|"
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
        cls.hardening_options = hardening_check_options(
            os.uname().machine,
            subprocess.run(["hardening-check", "--help"], capture_output=True, text=True).stdout)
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
        cls.sources = sources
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
                         ["fcompare", "fcompare-dbgsym", GAME, GAME + "-dbgsym"])
        self.assertEqual(self.field(GAME, "Section"), "games")
        self.assertEqual(self.field("fcompare", "Section"), "utils")
        for name, files in EXPECTED_FILES.items():
            with self.subTest(package=name):
                self.assertEqual(files_under(self.debs[name][1]), files)
                self.assertTrue(os.access(self.path(name, PROGRAMS[name]), os.X_OK))
                # Neither runs code for another architecture's packages.
                self.assertEqual(self.field(name, "Multi-Arch"), "foreign")

    def test_the_game_takes_the_place_of_the_old_package_and_of_no_other_game(self):
        self.assertEqual(self.field(GAME, "Conflicts"), "")
        self.assertEqual(self.field(GAME, "Breaks"), "snake (<< 1.0.1)")
        installed = {os.path.basename(program) for program in PROGRAMS.values()}
        for package, programs in PROGRAMS_OF_OTHER_PACKAGES.items():
            self.assertEqual(installed & programs, set(), package)

    def test_no_package_of_the_archive_has_the_names_of_ours(self):
        policy = run("apt-cache", "policy", *PROGRAMS).stdout
        if "://" not in run("apt-cache", "policy").stdout:
            self.skipTest("apt knows no archive here: run apt-get update first")
        # A version from an archive is listed with the archive's address; what is installed
        # from the packages built here, with a local path.
        for package in re.split(r"^(?=\S)", policy, flags=re.MULTILINE)[1:]:
            with self.subTest(package=package.split(":")[0]):
                self.assertNotIn("://", package)
        # The list of other packages' programs names packages of the archive.
        for package in PROGRAMS_OF_OTHER_PACKAGES:
            with self.subTest(package=package):
                self.assertIn("://", run("apt-cache", "policy", package).stdout)

    def test_the_build_ran_the_unit_tests_and_built_no_benchmark(self):
        with open(self.build_log) as log:
            text = log.read()
        summary = re.search(r"^100% tests passed, 0 tests failed out of (\d+)$", text, re.MULTILINE)
        self.assertIsNotNone(summary, "the build log shows no passing test run")
        self.assertGreater(int(summary[1]), 100)
        self.assertNotIn(".e2e.", text)
        for benchmark in ("fcompare_memcmp_limit", "timer1_timer_bench"):
            self.assertNotIn(benchmark, text)

    def test_dependencies_come_from_the_binaries(self):
        snake = self.field(GAME, "Depends")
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
                check = subprocess.run(["hardening-check", *self.hardening_options, binary],
                                       capture_output=True, text=True)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
                self.assertIn("Fortify Source functions: yes", check.stdout)
        # A binary shows fortified calls only where it makes one whose size the compiler knows,
        # so the compile lines of the build itself are the proof that every file was fortified.
        with open(self.build_log) as log:
            compiles = [line.split() for line in log if re.search(r"\s-c\s\S+\.cpp\s*$", line)]
        self.assertGreater(len(compiles), 0, "the build log shows no compile line")
        for words in compiles:
            fortify = [word for word in words if word.startswith("-D_FORTIFY_SOURCE")]
            self.assertEqual(fortify[-1], "-D_FORTIFY_SOURCE=3")
            for flag in ("-fstack-protector-strong", "-fstack-clash-protection",
                         "-fcf-protection"):
                self.assertIn(flag, words)
        objects = glob.glob(os.path.join(self.sources[0], "obj-*", "**", "*.o"), recursive=True)
        self.assertGreater(len(objects), 0)
        for built in objects:
            self.assertIn("x86 feature: IBT, SHSTK", run("readelf", "-n", built).stdout, built)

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
        entry = self.path(GAME, f"usr/share/applications/{GAME}.desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        with open(entry) as f:
            lines = set(f.read().splitlines())
        # The window's class is the program file's name, which is how a task bar finds the entry.
        for line in ("Name=Vorta", f"Exec={GAME}", f"Icon={GAME}", f"StartupWMClass={GAME}",
                     "Categories=Game;ArcadeGame;"):
            self.assertIn(line, lines)
        self.assertTrue(any(line.startswith("Keywords=") for line in lines))

    def test_metainfo_validates_and_launches_the_desktop_entry(self):
        metainfo = self.path(GAME, f"usr/share/metainfo/{GAME_ID}.metainfo.xml")
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)
        issues = {line.split()[2] for line in result.stdout.splitlines()
                  if re.match(r"[EWIP]: ", line)}
        version = re.search(r"[\d.]+", run("appstreamcli", "--version").stdout)[0]
        self.assertEqual(issues, appstream_notes(version), result.stdout)
        self.assertNotRegex(result.stdout, r"(?m)^[EW]: ")
        with open(metainfo) as f:
            text = f.read()
        self.assertIn(f"<id>{GAME_ID}</id>", text)
        self.assertIn(f'<launchable type="desktop-id">{GAME}.desktop</launchable>', text)
        self.assertIn(f"<binary>{GAME}</binary>", text)
        for element in ("<content_rating", "<project_license>MIT<"):
            self.assertIn(element, text)

    def test_the_release_comes_from_the_changelog(self):
        changelog = os.path.join(SOURCE_DIR, "debian", "changelog")
        version = run("dpkg-parsechangelog", "-l", changelog, "-S", "Version").stdout.strip()
        date = run("date", "-u", "-d", run("dpkg-parsechangelog", "-l", changelog, "-S",
                                           "Date").stdout.strip(), "+%Y-%m-%d").stdout.strip()
        for name, files in EXPECTED_FILES.items():
            with self.subTest(package=name):
                self.assertEqual(self.field(name, "Version"), version)
                page = next(self.path(name, path) for path in files if "/man/" in path)
                with gzip.open(page, "rt") as f:
                    header = next(line for line in f if line.startswith(".TH "))
                self.assertRegex(header, rf'^\.TH \S+ \d {date} "vorta-fcompare {version}" ')
        with open(self.path(GAME, f"usr/share/metainfo/{GAME_ID}.metainfo.xml")) as f:
            releases = re.findall(r'<release version="([^"]+)" date="([^"]+)"/>', f.read())
        self.assertEqual(releases[0], (version, date))
        self.assertIn(("1.0.0", "2026-12-23"), releases)

    def test_icons_are_whole_number_scales_of_the_pixel_map(self):
        def icon(n):
            return self.path(GAME, f"usr/share/icons/hicolor/{n}x{n}/apps/{GAME}.png")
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
                 self.path(GAME, f"usr/share/man/man6/{GAME}.6.gz")]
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
        # What the README says of a screen without TrueColor and of the display's choice.
        with gzip.open(pages[1], "rt") as f:
            game_page = f.read()
        for word in ("TrueColor", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DISPLAY"):
            self.assertIn(word, game_page)

    def test_man_pages_list_every_text_of_the_readme_tables(self):
        with open(os.path.join(SOURCE_DIR, "README.md")) as f:
            readme = f.read()

        def texts_of_table(heading):
            """The first column of the table after the line HEADING, without its backquotes."""
            table = readme[readme.index(heading):].split("\n\n")[1]
            return [row.split("|")[1].strip().strip("`") for row in table.splitlines()[2:]]

        for page, heading in [
            (self.path("fcompare", "usr/share/man/man1/fcompare.1.gz"),
             "What the program writes, and what it means:"),
            (self.path(GAME, f"usr/share/man/man6/{GAME}.6.gz"), "The texts right of the field:"),
        ]:
            rendered = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                                      check=True, env=dict(os.environ, MANPAGER="cat",
                                                           MANWIDTH="200", LANG="C.UTF-8")).stdout
            texts = texts_of_table(heading)
            self.assertGreaterEqual(len(texts), 4)
            for text in texts:
                with self.subTest(page=os.path.basename(page), text=text):
                    self.assertIn(text, rendered.replace("\u2010", "-"))

    def test_cmake_install_puts_the_packaged_files_in_place(self):
        root = os.path.join(self.scratch.name, "cmake-install")
        run("cmake", "--install", BUILD_DIR, "--prefix", "/usr",
            env=dict(os.environ, DESTDIR=root))
        packaged = {path.removesuffix(".gz") for name in PROGRAMS
                    for path in EXPECTED_FILES[name] if "/doc/" not in path}
        self.assertEqual(files_under(root), packaged)


def deb822_paragraphs(path):
    """The paragraphs of a Debian control file, as {field: value} with continuation lines
    joined."""
    paragraphs = []
    with open(path) as f:
        text = "\n".join(line for line in f.read().splitlines() if not line.startswith("#"))
    for block in re.split(r"\n\s*\n", text.strip()):
        fields = {}
        for name, value in re.findall(r"^(\S[^:]*):(.*(?:\n[ \t].*)*)", block, re.MULTILINE):
            fields[name] = " ".join(value.split())
        paragraphs.append(fields)
    return paragraphs


class Autopkgtests(unittest.TestCase):
    """debian/tests/control runs every end-to-end suite that can run against the installed
    programs, each with its program's package among its dependencies."""

    FOLDERS = {"fcompare": "fcompare", "snake": GAME}

    def test_every_end_to_end_suite_that_can_run_installed_is_named(self):
        named = {}
        for test in deb822_paragraphs(os.path.join(SOURCE_DIR, "debian", "tests", "control")):
            words = test["Test-Command"].split()
            runner = next(i for i, word in enumerate(words) if word.endswith("/run-suites"))
            program, suites = words[runner + 1], words[runner + 2:]
            with self.subTest(test=test.get("Features")):
                self.assertIn(program, re.split(r"[,\s]+", test["Depends"]))
                self.assertIn("allow-stderr", test.get("Restrictions", ""))
            named.setdefault(program, set()).update(suites)
        for folder, program in self.FOLDERS.items():
            modules = {os.path.basename(path).removesuffix(".py") for path in
                       glob.glob(os.path.join(SOURCE_DIR, "tests", folder, "*_test.py"))}
            self.assertGreater(len(modules), 0, folder)
            self.assertEqual(modules - set(BUILD_TREE_ONLY_SUITES),
                             named.get(program, set()) & modules, program)
            # Whatever else is named is one of those modules' classes.
            for suite in named.get(program, set()) - modules:
                self.assertIn(suite.split(".")[0], modules, suite)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
