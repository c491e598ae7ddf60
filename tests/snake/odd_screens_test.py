# SPDX-License-Identifier: MIT
"""The game's window on screens of odd sizes and colour depths: a scaled window that would not
fit its place, a screen smaller than the window, a 16-bit screen that offers DirectColor too."""

import subprocess
import unittest

from virtual_desktop import VirtualDesktop
from window_test import CLIENT, OLIVE, GameTest, SNAKE, waited


class OddScreensTest(GameTest):
    def test_a_scaled_window_is_moved_just_enough_to_be_whole_in_the_work_area(self):
        # At 144 dpi the scale is 2: the window, 1388 x 998 with its frame, fits 1920 x 1080, but
        # not at its place scaled, (356, 264). Without a window manager the client stands where
        # the frame would.
        for work_area, top in ((None, 1080 - 998), ("0, 0, 1920, 1000", 1000 - 998)):
            with self.subTest(work_area=work_area), \
                    VirtualDesktop(dpi="144", size=(1920, 1080)) as desktop:
                if work_area:
                    desktop.tool("xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set",
                                 "_NET_WORKAREA", work_area)
                game = self.start(desktop)
                # The game moves the window once it is shown: waited for, not raced.
                waited(lambda: desktop.geometry(game.window),
                       lambda now: now == (356, top, CLIENT[0] * 2, CLIENT[1] * 2),
                       f"the window at (356, {top}), scaled")
                self.assertEqual(game.shot().pixel(5, 459), game.shot().colour(OLIVE))
                self.assertEqual(game.close(), (0, ""))

    def test_on_a_screen_smaller_than_the_window_its_title_bar_and_close_box_stay_on_it(self):
        with VirtualDesktop(wm="openbox", size=(640, 480)) as desktop:
            process = subprocess.Popen([SNAKE], env=desktop.env, stderr=subprocess.PIPE)
            self.addCleanup(process.stderr.close)
            self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
            window = desktop.find_window("^Vorta$")
            # The title bar at the top, the close box at its right end, once the window manager
            # has framed the window and the game has moved it.
            def placed(now):
                (left, top, width, _), (_, frame_right, frame_top, _) = now
                return frame_top > 0 and top - frame_top == 0 and \
                    left + width + frame_right <= 640
            waited(lambda: (desktop.geometry(window), desktop.frame_extents(window)), placed,
                   "the framed window whole on the screen, its title bar at the top")
            desktop.close(window)
            _, said = process.communicate(timeout=20)
            self.assertEqual((process.returncode, said.decode()), (0, ""))

    def test_on_a_16_bit_screen_with_direct_colour_the_window_takes_the_true_colour_visual(self):
        with VirtualDesktop(depth=16) as desktop:
            offered = desktop.tool("xdpyinfo")
            self.assertIn("class:    DirectColor", offered)
            game = self.start(desktop)
            self.assertIn("Visual Class: TrueColor",
                          desktop.tool("xwininfo", "-id", str(game.window)))
            self.assertEqual(game.close(), (0, ""))


if __name__ == "__main__":
    unittest.main()
