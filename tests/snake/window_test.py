# SPDX-License-Identifier: MIT
"""The game's window on a virtual X server, as a player meets it.

`WindowTest` runs on the desktop the environment describes (see virtual_desktop.py: depth, Xft.dpi,
window manager); positions are canvas pixels, which the desktop's scale makes blocks of N x N.
`DesktopKindsTest` makes the desktops it needs itself."""

import contextlib
import os
import signal
import subprocess
import tempfile
import time
import unittest

from programs import SNAKE, GameProcess, stopped
from virtual_desktop import VirtualDesktop
from x_client import XConnection

LEFT, TOP = 178, 132
CLIENT = (684, 470)
BTN_FACE = (240, 240, 240)
OLIVE = (100, 100, 0)
HEAD = (3, 0, 0)
TAIL = (32, 78, 0)
BLACK = (0, 0, 0)
# The status texts right of the field: where a head search must not look, since at 16 bits the
# head's colour is black as the text.
STATUS_ROWS = ((50, 63), (70, 83), (170, 183))
TICK = 0.08


def waited(look, accept, what, timeout=40):
    """The first of `look`'s answers that `accept` takes; `what` names it if none does within
    the safety net."""
    deadline = time.monotonic() + timeout
    while True:
        seen = look()
        if accept(seen):
            return seen
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} never showed; last seen: {seen!r:.200}")
        time.sleep(TICK / 2)


class Game(GameProcess):
    """The program on a desktop, its window found."""

    def __init__(self, desktop, env=None, command=(SNAKE,)):
        self.desktop = desktop
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, env=env or desktop.env, stderr=subprocess.PIPE)
        self.window = desktop.find_window("^Vorta$")
        # A window manager may still move the window after it is shown: it is in its place once
        # the field's frame shows where the client area is.
        deadline = time.monotonic() + 30
        while True:
            shot = self.shot()
            if shot.pixel(5, 100) == shot.colour(OLIVE) or time.monotonic() > deadline:
                break
            time.sleep(0.02)

    def shot(self):
        return self.desktop.screenshot(self.window)

    def head(self, shot):
        """The head's centre in client pixels: its circle's colour, around the mark."""
        pixels = [(x, y) for x, y in shot.find(HEAD, 0, 0, *CLIENT)
                  if x < 590 or not any(top <= y < bottom for top, bottom in STATUS_ROWS)]
        if not pixels:
            return None
        xs = [x for x, _ in pixels]
        ys = [y for _, y in pixels]
        return ((min(xs) + max(xs) + 1) // 2, (min(ys) + max(ys) + 1) // 2)

    def wait_for_head(self, accept, timeout=40, held=False, then=None):
        """The head once `accept` takes it. Held, the game is stopped (SIGSTOP) while each
        picture is taken and looked at, and `then` runs before it goes on; between pictures it
        runs for about a tick. So the head found is where the game stands, however slowly the
        pictures come. The timeout is only a safety net: the game dies within 4 seconds, and a
        held game is slowed, not stopped."""
        deadline = time.monotonic() + timeout
        head = None
        while time.monotonic() < deadline:
            with stopped(self.process) if held else contextlib.nullcontext():
                head = self.head(self.shot())
                if head is not None and accept(head):
                    if then is not None:
                        then()
                    return head
            time.sleep(TICK / 2)
        raise AssertionError(f"the head never got where it should; last seen at {head}")

    def wait_for_picture(self, shows, what, timeout=40):
        """The first picture of the window that `shows` takes; `what` names it if none does
        within the safety net."""
        return waited(self.shot, shows, what, timeout)

    def steer(self, reached, key):
        """Once the head is where `reached` takes it, types `key` while the game is held still:
        the game finds the key waiting when it goes on, at most a tick later, however long the
        key took to come. Returns the head where the key was typed."""
        return self.wait_for_head(reached, held=True,
                                  then=lambda: self.desktop.press(self.window, key))

    def wait_for_death(self):
        """The head where it ran into the frame, untouched from the start."""
        return self.wait_for_head(lambda head: head[0] >= 600)

    def close(self):
        """Closes the window, as its close box does."""
        self.desktop.close(self.window)
        return self.ended()


class GameTest(unittest.TestCase):
    def start(self, desktop, env=None, command=(SNAKE,)):
        game = Game(desktop, env, command)
        self.addCleanup(game.stop)
        return game

    def assertDrawnInBlocksOf2(self, shot, face):
        """The dead game's picture at scale 2, on the window colour `face`: its canvas pixels
        are whole blocks of 2 x 2 screen pixels."""
        olive = shot.colour(OLIVE)
        # The field's left frame line, two screen pixels wide.
        for y in (20, 200, 900):
            self.assertEqual([shot.physical(x, y) for x in range(8, 14)],
                             [face, face, olive, olive, face, face])
        # The head's 10 x 10 circle at (600, 100) as blocks of its rasterizer rows.
        rows = []
        for y in range(2 * 95, 2 * 105):
            drawn = [x for x in range(2 * 595, 2 * 605) if shot.physical(x, y) != face]
            rows.append(len(drawn))
            self.assertTrue(all(shot.physical(x, y) == shot.physical(x ^ 1, y ^ 1)
                                for x in drawn), f"row {y} is not in 2 x 2 blocks")
        self.assertEqual(rows, [2 * width for width in (4, 6, 8, 10, 10, 10, 10, 8, 6, 4)
                                for _ in range(2)])

    def assertEndsQuietly(self, game):
        code, said = game.ended()
        self.assertEqual((code, said), (0, ""))


class WindowTest(GameTest):
    def test_window_stands_at_its_place_and_shows_the_frame_and_the_crawling_snake(self):
        with VirtualDesktop() as desktop:
            game = self.start(desktop)
            n = desktop.scale
            left, top, width, height = desktop.geometry(game.window)
            frame_left, _, frame_top, _ = desktop.frame_extents(game.window)
            # Where it was asked for, the frame of any window manager included.
            self.assertEqual((left - frame_left, top - frame_top, width, height),
                             (LEFT * n, TOP * n, CLIENT[0] * n, CLIENT[1] * n))
            # Held while looked at, so that it is seen on its way and the 30 pixels further on
            # are still ahead of it.
            first = game.wait_for_head(lambda head: head[0] >= 110, held=True)
            self.assertEqual(first[1], 100)
            shot = game.shot()
            for y in (5, 100, 300, 459):
                self.assertEqual(shot.pixel(5, y), shot.colour(OLIVE))
                self.assertEqual(shot.pixel(589, y), shot.colour(OLIVE))
                self.assertEqual(shot.pixel(4, y), shot.colour(BTN_FACE))
                self.assertEqual(shot.pixel(590, y), shot.colour(BTN_FACE))
            self.assertEqual(shot.pixel(300, 300), shot.colour(BTN_FACE))
            # The length and the position, on the tail's colour at the right of the field.
            self.assertTrue(shot.find(TAIL, 590, 50, 684, 63))
            self.assertTrue(shot.find(TAIL, 590, 70, 684, 83))
            later = game.wait_for_head(lambda head: head[0] >= first[0] + 30, held=True)
            self.assertEqual(later[1], 100)
            self.assertEqual(later[0] % 10, 0)

    def test_the_window_is_named_for_the_task_bar_and_carries_the_icon(self):
        with VirtualDesktop() as desktop:
            game = self.start(desktop)
            said = desktop.tool("xprop", "-id", str(game.window), "WM_CLASS", "WM_NAME",
                                "WM_ICON_NAME", "_NET_WM_ICON_NAME", "_NET_WM_ICON")
            # The program file's name: "snake" as built, "vorta-snake" as installed.
            name = os.path.basename(SNAKE)
            self.assertIn(f'WM_CLASS(STRING) = "{name}", "{name}"', said)
            self.assertIn('WM_NAME(STRING) = "Vorta"', said)
            self.assertIn(f'WM_ICON_NAME(STRING) = "{name}"', said)
            self.assertIn(f'_NET_WM_ICON_NAME(UTF8_STRING) = "{name}"', said)
            self.assertIn("Icon (32 x 32)", said)

    def test_maximize_and_resize_requests_change_nothing(self):
        with VirtualDesktop() as desktop:
            game = self.start(desktop)
            n = desktop.scale
            placed = desktop.geometry(game.window)
            if desktop.wm:
                actions = desktop.tool("xprop", "-id", str(game.window), "_NET_WM_ALLOWED_ACTIONS")
                self.assertIn("_NET_WM_ACTION_CLOSE", actions)
                self.assertIn("_NET_WM_ACTION_MOVE", actions)
                for action in ("MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"):
                    self.assertNotIn("_NET_WM_ACTION_" + action, actions)
            desktop.maximize(game.window)
            with XConnection(desktop.display) as x:
                x.resize(game.window, 900, 700)
            # Without a window manager the server has made it so, and the game undoes it.
            waited(lambda: desktop.geometry(game.window), lambda now: now == placed,
                   "the window in its place and size again")
            self.assertEqual(placed[2:], (CLIENT[0] * n, CLIENT[1] * n))
            # Still the game's picture: the frame stands where it stood, once the expose that
            # the size put back brings has been painted.
            waited(game.shot, lambda shot: shot.pixel(5, 300) == shot.colour(OLIVE),
                   "the frame where it stood")
            self.assertIsNone(game.process.poll())

    def test_an_arrow_key_turns_the_snake(self):
        with VirtualDesktop() as desktop:
            game = self.start(desktop)
            game.steer(lambda head: head[0] >= 120, "Down")
            turned = game.wait_for_head(lambda head: head[1] >= 130, held=True)
            below = game.wait_for_head(lambda head: head[1] >= turned[1] + 20, held=True)
            self.assertEqual(below[0], turned[0])

    def test_the_first_food_comes_while_the_snake_is_steered_round(self):
        """With SNAKE_SCREENSHOT set, the picture checked last is written there as a PNG."""
        field = (0, 0, 590, 460)
        food_text = (590, 170, 684, 183)
        with VirtualDesktop() as desktop:
            game = self.start(desktop)
            shot = game.shot()
            # Taken within five seconds of the start, by the clock: a game short of processor
            # time loses ticks, not the food's time.
            if time.monotonic() - game.started < 5:
                self.assertFalse(shot.find(TAIL, *food_text), "food before five seconds")
            # Each key is typed while the game is held, at least 19 ticks before the frame; the
            # game takes it within a tick of going on.
            for key, reached in (("Down", lambda head: head[0] >= 250),
                                 ("Left", lambda head: head[1] >= 250),
                                 ("Up", lambda head: head[0] <= 200),
                                 ("Right", lambda head: head[1] <= 200)):
                game.steer(reached, key)
            # Food comes every five seconds: ten times that is the safety net.
            shot = game.wait_for_picture(lambda shot: shot.find(TAIL, *food_text), "the food",
                                         timeout=50)
            # The food's 10 x 10 square and the head's mark, both in the tail's colour.
            self.assertGreaterEqual(len(shot.find(TAIL, *field)), 100 + 12)
            self.assertIsNotNone(game.head(shot))
            if os.environ.get("SNAKE_SCREENSHOT"):
                shot.save_png(os.environ["SNAKE_SCREENSHOT"])

    def test_the_snake_dies_at_the_frame_and_closing_the_window_ends_the_program(self):
        with VirtualDesktop() as desktop:
            game = self.start(desktop)
            dead = game.wait_for_death()
            self.assertEqual(dead, (600, 100))
            time.sleep(0.5)
            shot = game.shot()
            self.assertEqual(game.head(shot), (600, 100))
            self.assertTrue(shot.find(TAIL, 590, 70, 684, 83))
            self.assertTrue(shot.find(BLACK, 590, 70, 684, 83))
            self.assertIsNone(game.process.poll(), "the game ended before its window was closed")
            code, said = game.close()
            self.assertEqual((code, said), (0, ""))

    def test_the_first_sight_of_the_window_is_its_colour_never_black(self):
        with VirtualDesktop() as desktop, XConnection(desktop.display) as x:
            n = desktop.scale
            process, shot = x.first_sight(
                lambda: subprocess.Popen([SNAKE], env=desktop.env, stderr=subprocess.DEVNULL),
                CLIENT[0] * n, CLIENT[1] * n, n)
            try:
                # The window colour, or the first paint over it; the snake comes a tick later.
                for point in ((0, 0), (300, 300), (683, 469), (620, 300)):
                    self.assertEqual(shot.pixel(*point), shot.colour(BTN_FACE), point)
            finally:
                process.kill()
                process.wait()

    def test_a_window_destroyed_from_outside_ends_the_game_quietly(self):
        with VirtualDesktop() as desktop:
            game = self.start(desktop)
            game.wait_for_head(lambda head: head[0] >= 120)
            desktop.tool("xdotool", "windowclose", str(game.window))
            self.assertEndsQuietly(game)

    def test_a_hang_up_ends_the_game_as_a_close_does(self):
        with VirtualDesktop() as desktop:
            for moment in ("playing", "dead"):
                with self.subTest(moment=moment):
                    game = self.start(desktop)
                    if moment == "playing":
                        game.wait_for_head(lambda head: head[0] >= 120)
                    else:
                        game.wait_for_death()
                    game.process.send_signal(signal.SIGHUP)
                    self.assertEndsQuietly(game)


class DesktopKindsTest(GameTest):
    def test_it_shows_its_first_paint_at_every_true_colour_depth(self):
        for depth in (15, 16, 24, 30):
            with self.subTest(depth=depth), VirtualDesktop(depth=depth, wm="") as desktop:
                game = self.start(desktop)
                shot = game.wait_for_picture(
                    lambda shot: shot.pixel(5, 100) == shot.colour(OLIVE), "the field's frame")
                self.assertEqual(shot.pixel(4, 100), shot.colour(BTN_FACE))
                self.assertEqual(shot.pixel(300, 300), shot.colour(BTN_FACE))
                self.assertEqual(game.wait_for_head(lambda head: head[0] >= 120)[1], 100)
                code, said = game.close()
                self.assertEqual((code, said), (0, ""))

    def test_a_palette_screen_gets_a_clear_message_and_exit_code_1(self):
        with VirtualDesktop(depth=8, wm="") as desktop:
            run = subprocess.run([SNAKE], env=desktop.env, capture_output=True, text=True,
                                 timeout=20)
            self.assertEqual(run.returncode, 1)
            self.assertRegex(run.stderr, r"^\S*snake: cannot show the window: the screen has no "
                                         r"TrueColor visual \(depth 8\)\n$")

    def test_at_192_dpi_every_canvas_pixel_is_a_block_of_2_by_2(self):
        with VirtualDesktop(dpi=192, wm="") as desktop:
            game = self.start(desktop)
            self.assertEqual(desktop.geometry(game.window), (2 * LEFT, 2 * TOP, 1368, 940))
            game.wait_for_death()
            time.sleep(0.3)
            shot = game.shot()
            face = shot.colour(BTN_FACE)
            self.assertDrawnInBlocksOf2(shot, face)
            # A part of the screen the server asks for again, not on the blocks' edges: the
            # canvas pixels it touches are painted again, in the tail's colour that the brush
            # holds, and nothing beyond them.
            left, top, _, _ = desktop.geometry(game.window)
            with XConnection(desktop.display) as x:
                x.cover(left + 101, top + 101, 50, 50)
            shot = game.wait_for_picture(
                lambda shot: all(shot.physical(*point) == shot.colour(TAIL)
                                 for point in ((100, 120), (151, 120), (120, 100), (120, 151))),
                "the part painted again")
            tail = shot.colour(TAIL)
            for edge in (100, 151):
                self.assertEqual(shot.physical(edge, 120), tail)
                self.assertEqual(shot.physical(120, edge), tail)
            for outside in (99, 152):
                self.assertEqual(shot.physical(outside, 120), face)
                self.assertEqual(shot.physical(120, outside), face)

    def test_without_a_display_it_says_so_and_fails(self):
        # A display number no server holds: SDL would fall back to its off-screen driver, and
        # the Wayland library, without XDG_RUNTIME_DIR, would complain on standard error.
        gone = next(f":{n}" for n in range(4242, 5242)
                    if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        for display, said in ((None, "DISPLAY is not set"),
                              (gone, f"cannot open the display {gone}")):
            with self.subTest(display=display):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                    "XDG_RUNTIME_DIR")}
                if display is not None:
                    env["DISPLAY"] = display
                run = subprocess.run([SNAKE], env=env, capture_output=True, text=True,
                                     timeout=20)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(said, run.stderr)
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)

    def test_it_starts_no_session_bus_and_says_nothing(self):
        with VirtualDesktop(wm="") as desktop, tempfile.TemporaryDirectory() as folder:
            # A dbus-launch that leaves a mark when it is run.
            marker = os.path.join(folder, "dbus-launch ran")
            fake = os.path.join(folder, "dbus-launch")
            with open(fake, "w") as script:
                script.write(f"#!/bin/sh\ntouch '{marker}'\nexit 1\n")
            os.chmod(fake, 0o755)
            env = {k: v for k, v in desktop.env.items()
                   if k not in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")}
            env["PATH"] = folder + os.pathsep + env.get("PATH", "/usr/bin:/bin")
            game = self.start(desktop, env)
            game.wait_for_head(lambda head: head[0] >= 120)
            code, said = game.close()
            self.assertEqual((code, said), (0, ""))
            self.assertFalse(os.path.exists(marker), "the game started dbus-launch")


if __name__ == "__main__":
    unittest.main()
