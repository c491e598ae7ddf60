# SPDX-License-Identifier: MIT
"""The game on GNOME's and KDE's compositors without a screen: what it tells them, read from its
protocol log. On GNOME's it draws its own title bar at the top of its buffer; KDE's draws the
frame itself, and there, at 150 %, the game draws at 2 and maps its buffer 1 : 1 through a
viewport. The game runs under the name of its desktop entry, as installed."""

import glob
import os
import unittest

from headless_compositors import KWinDesktop, LoggedGame, MutterDesktop, ProtocolLog

SNAKE = os.environ.get("SNAKE", "snake")
CLIENT = (684, 470)
TITLE_BAR = 22
# The one desktop entry of the game, whose name a task bar looks the app id up by.
[DESKTOP_ENTRY] = glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                         "packaging", "*.desktop"))
APP_ID = os.path.basename(DESKTOP_ENTRY).removesuffix(".desktop")
# What a launcher hands the program it starts, for the compositor to activate its window by.
ACTIVATION_TOKEN = "token-of-the-launcher"


def area(rect):
    return rect[2] * rect[3]


# One picture and an output's scale as libwayland logs them, an object as interface{at}id; 1.23
# puts the queue's name before each message, and logs an event it drops.
EXCHANGE = """\
[     0.101] {queue} -> xdg_wm_base{at}14.get_xdg_surface(new id xdg_surface{at}21, wl_surface{at}13)
{dropped}
[     0.103] {queue} -> wl_shm_pool{at}27.create_buffer(new id wl_buffer{at}28, 0, 684, 470, 2736, 1)
[     0.104] {queue} -> wl_surface{at}13.attach(wl_buffer{at}28, 0, 0)
[     0.105] {queue} -> wl_surface{at}13.damage_buffer(0, 0, 684, 470)
[     0.106] {queue} -> wl_surface{at}13.commit()
[     0.107] {queue}wl_output{at}9.scale(2)
"""


class ProtocolLogTest(unittest.TestCase):
    def test_it_reads_the_log_of_each_libwayland(self):
        for version, queue, at, dropped in [
                ("1.21", "", "@", ""),
                ("1.23", "{Default Queue} ", "#",
                 "[     0.102] {Default Queue} discarded wl_shm#7.format(0)")]:
            with self.subTest(version):
                log = ProtocolLog(EXCHANGE.format(queue=queue, at=at, dropped=dropped))
                self.assertEqual(log.other, [])
                self.assertEqual(log.window_surface(), 13)
                [commit] = log.commits(13)
                self.assertEqual((commit.buffer, commit.damage), ((684, 470), [(0, 0, 684, 470)]))
                self.assertEqual(log.events("wl_output", "scale"), [["2"]])
                self.assertEqual(log.events("wl_shm", "format"), [])


class HeadlessCompositorTest(unittest.TestCase):
    def start(self, compositor):
        named = os.path.join(compositor.runtime.name, APP_ID)
        os.symlink(os.path.abspath(SNAKE), named)
        game = LoggedGame(named, dict(compositor.env, XDG_ACTIVATION_TOKEN=ACTIVATION_TOKEN),
                          compositor.runtime.name)
        self.addCleanup(game.stop)
        return game

    def shown_twice(self, log):
        """Whether the window has had its first picture and one more after it."""
        surface = log.window_surface()
        return surface is not None and len(log.commits(surface)) >= 2

    def assertIsTheFixedSizeWindowVorta(self, log):
        """Titled "Vorta", its app id the desktop entry's name (and the window class the entry
        names), and as small as it is large, with all of it opaque."""
        self.assertEqual(log.requests("xdg_toplevel", "set_title")[-1], ['"Vorta"'])
        self.assertEqual(log.requests("xdg_toplevel", "set_app_id")[-1], [f'"{APP_ID}"'])
        with open(DESKTOP_ENTRY) as entry:
            self.assertIn(f"StartupWMClass={APP_ID}", entry.read().splitlines())
        smallest = log.requests("xdg_toplevel", "set_min_size")[-1]
        self.assertNotEqual(smallest, ["0", "0"])
        self.assertEqual(log.requests("xdg_toplevel", "set_max_size")[-1], smallest)
        self.assertEqual(log.requests("wl_region", "add")[-1], ["0", "0", *smallest])
        self.assertEqual(log.requests("wl_subcompositor", "get_subsurface"), [])
        [activated] = log.requests("xdg_activation_v1", "activate")
        self.assertEqual(activated[0], f'"{ACTIVATION_TOKEN}"')

    def assertEndsQuietlyOnTerminate(self, game):
        self.assertEqual(game.terminated(), 0)
        self.assertEqual(game.log().other, [], "the game said more than its protocol")


class MutterTest(HeadlessCompositorTest):
    def test_it_shows_its_window_with_its_own_title_bar_damaging_only_what_changed(self):
        with MutterDesktop() as compositor:
            game = self.start(compositor)
            log = game.wait_for(self.shown_twice, "a second picture")
            scale = max(int(args[0]) for args in log.events("wl_output", "scale"))
            first, *later = log.commits(log.window_surface())
            self.assertEqual(first.buffer_scale, scale)
            # mutter draws no frame: the buffer holds the game's title bar above the client area.
            self.assertEqual(log.requests("zxdg_decoration_manager_v1", "get_toplevel_decoration"),
                             [])
            self.assertEqual(first.buffer, (CLIENT[0] * scale, (CLIENT[1] + TITLE_BAR) * scale))
            self.assertEqual(first.damage, [(0, 0, *first.buffer)])
            for commit in later:
                self.assertEqual(commit.buffer, first.buffer)
                self.assertTrue(commit.damage, "a picture without damage")
                for rect in commit.damage:
                    self.assertLess(area(rect), area((0, 0, *commit.buffer)), rect)
            self.assertIsTheFixedSizeWindowVorta(log)
            self.assertEndsQuietlyOnTerminate(game)


class KWinTest(HeadlessCompositorTest):
    def test_at_150_percent_it_draws_at_2_and_maps_the_buffer_1_to_1(self):
        with KWinDesktop(scale=1.5) as compositor:
            game = self.start(compositor)

            def at_the_fractional_scale(log):
                surface = log.window_surface()
                return surface is not None and "180" in {a[0] for a in log.events(
                    "wp_fractional_scale_v1", "preferred_scale")} and sum(
                    commit.destination is not None for commit in log.commits(surface)) >= 2

            log = game.wait_for(at_the_fractional_scale, "two pictures at the scale of 1.5")
            shown = [c for c in log.commits(log.window_surface()) if c.destination is not None]
            first = shown[0]
            width, height = first.buffer
            # The buffer is the window's size in device pixels: its logical size times 1.5,
            # rounded as the compositor rounds it.
            self.assertEqual((width, height), tuple((d * 3 + 1) // 2 for d in first.destination))
            self.assertEqual(first.buffer_scale, 1)
            # The frame (the compositor's, below) is told the same logical size.
            self.assertEqual(log.requests("xdg_toplevel", "set_min_size")[-1],
                             [str(length) for length in first.destination])
            # The picture is the canvas at 2: its blocks fill the buffer but a sliver narrower
            # than two device pixels.
            self.assertTrue(0 <= width - CLIENT[0] * 2 < 2 and 0 <= height - CLIENT[1] * 2 < 2,
                            first.buffer)
            for commit in shown[1:]:
                self.assertEqual(commit.buffer, first.buffer)
                for rect in commit.damage:
                    self.assertEqual([value % 2 for value in rect], [0, 0, 0, 0],
                                     f"damage {rect} is not whole blocks of 2 x 2")
            # The frame is the compositor's own: the game asked for it and got it (mode 2), and
            # its buffer above holds the client area alone, no title bar of its own.
            self.assertEqual(log.requests("zxdg_toplevel_decoration_v1", "set_mode"), [["2"]])
            self.assertIn(["2"], log.events("zxdg_toplevel_decoration_v1", "configure"),
                          "KWin drew no frame: its Breeze style (kwin-style-breeze) draws one")
            self.assertIsTheFixedSizeWindowVorta(log)
            self.assertEndsQuietlyOnTerminate(game)


if __name__ == "__main__":
    unittest.main()
