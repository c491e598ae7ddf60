# SPDX-License-Identifier: MIT
"""snake.exe, the game built for Windows, under Wine on a virtual X server. Wine's windows are X
windows, so the player's tests look at it as at the Linux build's, and compare the two.

WINDOWS_SNAKE names snake.exe, SNAKE the Linux build and WINE_PREFIX_TEMPLATE the Wine prefix of
the test run (see wine_prefix.py); each test runs the game in a copy of that prefix."""

import os
import re
import subprocess
import unittest

from course import Course, run_courses
from virtual_desktop import VirtualDesktop
from window_test import BLACK, CLIENT, LEFT, OLIVE, TAIL, TICK, TOP, GameTest
from wine_prefix import WinePrefix

WINDOWS_SNAKE = os.environ.get("WINDOWS_SNAKE") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "windows", "bin", "snake.exe")
# At most what a fixed frame with a title bar adds left of and above the client area at 96 dpi:
# the window's top left is where the game asks, the client area further in by the system's
# metrics (Wine 8: 3 and 22 pixels, 6 and 40 at 192 dpi; Wine 10: 3 and 29, 6 and 54).
WINDOWS_FRAME = (4, 32)
# The DLLs of every Windows since XP that the game may take: the kernel, the window manager, GDI,
# the C runtime and the multimedia timers.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "winmm.dll"}
FIELD = (0, 0, 590, 460)
# How late a picture may reach the screen after its tick, on a busy machine.
PICTURE_LAG_MS = 400
# The status texts right of the field, each on the tail's colour: length, then position (the
# corpse's length once dead).
STATUS_TOPS = (50, 70)


def button_face(prefix_folder):
    """The button face colour the prefix's registry holds for the user."""
    with open(os.path.join(prefix_folder, "user.reg"), encoding="utf-8", errors="replace") as reg:
        text = reg.read()
    colours = text[text.index("[Control Panel\\\\Colors]"):]
    red, green, blue = re.search(r'"ButtonFace"="(\d+) (\d+) (\d+)"', colours).groups()
    return int(red), int(green), int(blue)


def window_icons(desktop, window):
    """The pictures of the window's icon, by size: ARGB words row by row."""
    said = desktop.tool("xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON")
    words = [int(n) for n in re.findall(r"\d+", said.split("=", 1)[-1])]
    icons = {}
    while len(words) >= 2:
        width, height = words[:2]
        icons[(width, height)] = words[2:2 + width * height]
        words = words[2 + width * height:]
    return icons


def text_cell(shot, top):
    """The box of the tail-coloured cell a status text stands on, right of the field."""
    pixels = shot.find(TAIL, 590, top - 5, CLIENT[0], top + 20)
    xs = [x for x, _ in pixels]
    ys = [y for _, y in pixels]
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if pixels else None


def in_food(shot, x, y):
    """Whether (x, y) is in one of the 10 x 10 food squares, which come at random places."""
    for left in range(x - 9, x + 1):
        for top in range(y - 9, y + 1):
            if all(shot.pixel(left + dx, top + dy) == shot.colour(TAIL)
                   for dx in range(10) for dy in range(10)
                   if 0 <= left + dx < FIELD[2] and 0 <= top + dy < FIELD[3]):
                return True
    return False


class WineTest(GameTest):
    def start_exe(self, desktop, prefix):
        return self.start(desktop, prefix.env(desktop.env), ("wine", WINDOWS_SNAKE))

    def dead_picture(self, game):
        """The picture once the snake has run into the frame and the corpse's length shows."""
        self.assertEqual(game.wait_for_death(), (600, 100))
        return game.wait_for_picture(lambda shot: shot.find(BLACK, 590, 70, 684, 83),
                                     "the corpse's length")

    def test_it_stands_at_its_place_shows_the_game_in_the_system_colours_and_closes_with_0(self):
        with VirtualDesktop(wm="") as desktop, WinePrefix() as prefix:
            game = self.start_exe(desktop, prefix)
            left, top, width, height = desktop.geometry(game.window)
            self.assertEqual((width, height), CLIENT)
            self.assertTrue(0 < left - LEFT <= WINDOWS_FRAME[0], left)
            self.assertTrue(0 < top - TOP <= WINDOWS_FRAME[1], top)
            first = game.wait_for_head(lambda head: head[0] >= 110, held=True)
            self.assertEqual(first[1], 100)
            shot = game.shot()
            face = shot.colour(button_face(prefix.path))
            for y in (5, 100, 300, 459):
                self.assertEqual(shot.pixel(5, y), shot.colour(OLIVE))
                self.assertEqual(shot.pixel(589, y), shot.colour(OLIVE))
                self.assertEqual(shot.pixel(4, y), face)
                self.assertEqual(shot.pixel(590, y), face)
            self.assertEqual(shot.pixel(300, 300), face)
            later = game.wait_for_head(lambda head: head[0] >= first[0] + 30, held=True)
            self.assertEqual((later[0] % 10, later[1]), (0, 100))
            self.assertEqual(game.close(), (0, ""))

    def test_its_icon_and_picture_are_the_linux_builds_in_shapes_and_places_of_the_texts(self):
        """With SNAKE_SCREENSHOTS set to a folder, both pictures are written there."""
        with VirtualDesktop(wm="") as linux_desktop, VirtualDesktop(wm="") as wine_desktop, \
                WinePrefix() as prefix:
            linux_game, wine_game = self.start(linux_desktop), self.start_exe(wine_desktop, prefix)
            # The resource's big icon, from the pixel map the Linux build hands over itself.
            linux_icons = window_icons(linux_desktop, linux_game.window)
            wine_icons = window_icons(wine_desktop, wine_game.window)
            self.assertEqual(wine_icons[(32, 32)], linux_icons[(32, 32)])
            self.assertIn((16, 16), wine_icons)
            linux, wine = self.dead_picture(linux_game), self.dead_picture(wine_game)
            folder = os.environ.get("SNAKE_SCREENSHOTS")
            if folder:
                linux.save_png(os.path.join(folder, "linux-x11.png"))
                wine.save_png(os.path.join(folder, "windows-wine.png"))
            linux_face = linux.pixel(300, 300)
            wine_face = wine.pixel(300, 300)
            differing = [(x, y) for y in range(FIELD[1], FIELD[3]) for x in range(FIELD[0], FIELD[2])
                         if (wine.pixel(x, y) == wine_face) != (linux.pixel(x, y) == linux_face)
                         or (wine.pixel(x, y) != wine_face and wine.pixel(x, y) != linux.pixel(x, y))]
            # Only the food, which each game puts at a random place, may differ.
            outside_food = [point for point in differing
                            if not in_food(linux, *point) and not in_food(wine, *point)]
            self.assertEqual(outside_food, [])
            for top in STATUS_TOPS:
                linux_cell, wine_cell = text_cell(linux, top), text_cell(wine, top)
                self.assertIsNotNone(wine_cell, f"no text at {top}")
                # Where the text starts, and its cell's height: the faces differ, not the places.
                self.assertEqual(wine_cell[:2], linux_cell[:2], f"the text at {top}")
                self.assertEqual(wine_cell[3], linux_cell[3], f"the text at {top}")
                self.assertTrue(wine.find(BLACK, *wine_cell), f"the text at {top} is not drawn")

    def test_its_ticks_never_come_sooner_than_the_interval_over_a_hundred_ticks(self):
        """A busy machine can only make the ticks late, so the bound holds however loaded it is;
        how close they keep to the interval is measured by bench/wine_ticks_side_by_side.py."""
        with VirtualDesktop(wm="") as desktop, WinePrefix() as prefix:
            course = Course(self.start_exe(desktop, prefix))
            self.assertTrue(run_courses([course]), "the course was never run")
            longest, ticks = course.longest_ms()
            # Beyond the ticks' own time, one tick's picture may reach the screen late.
            self.assertGreater(longest, ticks * TICK * 1000 - PICTURE_LAG_MS,
                               f"{ticks} ticks in at most {longest:.0f} ms")

    def test_the_arrow_keys_and_the_keypads_turn_the_snake(self):
        with VirtualDesktop(wm="") as desktop, WinePrefix() as prefix:
            for key, sign in (("Down", 1), ("KP_Down", 1), ("KP_Up", -1)):
                with self.subTest(key=key):
                    game = self.start_exe(desktop, prefix)
                    turned_at = game.steer(lambda head: head[0] >= 120, key)
                    turned = game.wait_for_head(lambda head: abs(head[1] - 100) >= 30, held=True)
                    self.assertEqual((turned[1] - 100) * sign > 0, True, turned)
                    self.assertLessEqual(turned[0] - turned_at[0], 20)
                    self.assertEqual(game.close(), (0, ""))

    def test_at_192_dpi_every_canvas_pixel_is_a_block_of_2_by_2(self):
        dpi = ("user.reg", "Control Panel\\\\Desktop", "LogPixels", "dword:000000c0")
        with VirtualDesktop(dpi=192, wm="") as desktop, WinePrefix([dpi]) as prefix:
            game = self.start_exe(desktop, prefix)
            left, top, width, height = desktop.geometry(game.window)
            self.assertEqual((width, height), (2 * CLIENT[0], 2 * CLIENT[1]))
            # The window at twice its place, its frame in the system's metrics at 192 dpi.
            self.assertTrue(0 < left - 2 * LEFT <= 2 * WINDOWS_FRAME[0], left)
            self.assertTrue(0 < top - 2 * TOP <= 2 * WINDOWS_FRAME[1], top)
            shot = self.dead_picture(game)
            self.assertDrawnInBlocksOf2(shot, shot.pixel(300, 300))

    def test_the_systems_colours_are_the_games(self):
        navy, yellow = (0, 0, 128), (255, 255, 0)
        colours = [("user.reg", "Control Panel\\\\Colors", "ButtonFace", '"0 0 128"'),
                   ("user.reg", "Control Panel\\\\Colors", "WindowText", '"255 255 0"')]
        with VirtualDesktop(wm="") as desktop, WinePrefix(colours) as prefix:
            game = self.start_exe(desktop, prefix)
            shot = game.wait_for_picture(lambda shot: text_cell(shot, 50) is not None,
                                         "the length")
            self.assertEqual(shot.pixel(300, 300), shot.colour(navy))
            self.assertEqual(shot.pixel(4, 100), shot.colour(navy))
            self.assertEqual(shot.pixel(5, 100), shot.colour(OLIVE))
            self.assertTrue(shot.find(yellow, *text_cell(shot, 50)), "the text is not yellow")

    def test_it_takes_only_the_dlls_every_windows_has(self):
        said = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", WINDOWS_SNAKE],
                              capture_output=True, text=True, timeout=30, check=True).stdout
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", said)}
        self.assertIn("kernel32.dll", imported)
        self.assertLessEqual(imported, SYSTEM_DLLS)


if __name__ == "__main__":
    unittest.main()
