# SPDX-License-Identifier: MIT
"""The game's window on a virtual X server, as a player meets it."""

import os
import subprocess
import time
import unittest

from desktop import VirtualDesktop

SNAKE = os.environ.get("SNAKE", "snake")
LEFT, TOP = 178, 132
BTN_FACE = (240, 240, 240)
OLIVE = (100, 100, 0)
HEAD = (3, 0, 0)
TAIL = (32, 78, 0)


class Game:
    """The program on a desktop, its window found."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.process = subprocess.Popen([SNAKE], env=desktop.env, stderr=subprocess.PIPE)
        self.window = desktop.find_window("^Vorta$")

    def shot(self):
        return self.desktop.screenshot()

    def head(self, shot):
        """The head's centre in client pixels: its circle's colour, around the mark."""
        pixels = shot.find(HEAD, LEFT, TOP, LEFT + 684, TOP + 470)
        if not pixels:
            return None
        xs = [x for x, _ in pixels]
        ys = [y for _, y in pixels]
        return ((min(xs) + max(xs) + 1) // 2 - LEFT, (min(ys) + max(ys) + 1) // 2 - TOP)

    def wait_for_head(self, accept, timeout=8):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            head = self.head(self.shot())
            if head is not None and accept(head):
                return head
            time.sleep(0.05)
        raise AssertionError("the head never got where it should")

    def close(self):
        """Closes the window; the exit code and what the program said on standard error."""
        self.desktop.close(self.window)
        _, said = self.process.communicate(timeout=20)
        return self.process.returncode, said.decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()


class WindowTest(unittest.TestCase):
    def start(self, desktop):
        game = Game(desktop)
        self.addCleanup(game.stop)
        return game

    def test_window_stands_at_its_place_and_shows_the_frame_and_the_crawling_snake(self):
        with VirtualDesktop() as desktop:
            game = self.start(desktop)
            self.assertEqual(desktop.geometry(game.window), (LEFT, TOP, 684, 470))
            self.assertIn('"snake", "snake"', desktop.tool("xprop", "-id", str(game.window),
                                                         "WM_CLASS"))
            self.assertIn("Icon (32 x 32)", desktop.tool("xprop", "-id", str(game.window),
                                                         "_NET_WM_ICON"))
            first = game.wait_for_head(lambda head: head[0] >= 110)
            self.assertEqual(first[1], 100)
            shot = game.shot()
            for y in (5, 100, 300, 459):
                self.assertEqual(shot.pixel(LEFT + 5, TOP + y), OLIVE)
                self.assertEqual(shot.pixel(LEFT + 589, TOP + y), OLIVE)
                self.assertEqual(shot.pixel(LEFT + 4, TOP + y), BTN_FACE)
                self.assertEqual(shot.pixel(LEFT + 590, TOP + y), BTN_FACE)
            self.assertEqual(shot.pixel(LEFT + 300, TOP + 300), BTN_FACE)
            # The length and the position, on the tail's colour at the right of the field.
            self.assertTrue(shot.find(TAIL, LEFT + 590, TOP + 50, LEFT + 684, TOP + 63))
            self.assertTrue(shot.find(TAIL, LEFT + 590, TOP + 70, LEFT + 684, TOP + 83))
            later = game.wait_for_head(lambda head: head[0] >= first[0] + 30)
            self.assertEqual(later[1], 100)
            self.assertEqual(later[0] % 10, 0)

    def test_an_arrow_key_turns_the_snake(self):
        with VirtualDesktop() as desktop:
            game = self.start(desktop)
            game.wait_for_head(lambda head: head[0] >= 120)
            desktop.press(game.window, "Down")
            turned = game.wait_for_head(lambda head: head[1] >= 130)
            below = game.wait_for_head(lambda head: head[1] >= turned[1] + 20)
            self.assertEqual(below[0], turned[0])

    def test_the_first_food_comes_while_the_snake_is_steered_round(self):
        """With SNAKE_SCREENSHOT set, the picture checked last is written there as a PNG."""
        field = (LEFT, TOP, LEFT + 590, TOP + 460)
        food_text = (LEFT + 590, TOP + 170, LEFT + 684, TOP + 183)
        with VirtualDesktop() as desktop:
            game = self.start(desktop)
            shot = game.shot()
            # Going straight, a head short of the frame is less than 50 ticks (4 s) from the start.
            head = game.head(shot)
            if head is not None and head[0] < 590:
                self.assertFalse(shot.find(TAIL, *food_text), "food before five seconds")
            # Each turn leaves at least 20 ticks (1.6 s) before the frame for the key to come.
            for key, reached in (("Down", lambda head: head[0] >= 250),
                                 ("Left", lambda head: head[1] >= 250),
                                 ("Up", lambda head: head[0] <= 200),
                                 ("Right", lambda head: head[1] <= 200)):
                game.wait_for_head(reached)
                desktop.press(game.window, key)
            deadline = time.monotonic() + 10
            while not shot.find(TAIL, *food_text):
                self.assertLess(time.monotonic(), deadline, "no food came")
                time.sleep(0.05)
                shot = game.shot()
            # The food's 10 x 10 square and the head's mark, both in the tail's colour.
            self.assertGreaterEqual(len(shot.find(TAIL, *field)), 100 + 12)
            self.assertIsNotNone(game.head(shot))
            if os.environ.get("SNAKE_SCREENSHOT"):
                shot.save_png(os.environ["SNAKE_SCREENSHOT"], LEFT, TOP, 684, 470)

    def test_the_snake_dies_at_the_frame_and_closing_the_window_ends_the_program(self):
        with VirtualDesktop() as desktop:
            game = self.start(desktop)
            dead = game.wait_for_head(lambda head: head[0] >= 600)
            self.assertEqual(dead, (600, 100))
            time.sleep(0.5)
            shot = game.shot()
            self.assertEqual(game.head(shot), (600, 100))
            self.assertTrue(shot.find(TAIL, LEFT + 590, TOP + 70, LEFT + 684, TOP + 83))
            self.assertTrue(shot.find((0, 0, 0), LEFT + 590, TOP + 70, LEFT + 684, TOP + 83))
            self.assertIsNone(game.process.poll(), "the game ended before its window was closed")
            code, said = game.close()
            self.assertEqual(code, 0, said)

    def test_without_a_display_it_says_so_and_fails(self):
        # A display number no server holds: SDL would fall back to its off-screen driver.
        gone = next(f":{n}" for n in range(4242, 5242)
                    if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        for display, said in ((None, "DISPLAY is not set"),
                              (gone, f"cannot open the display {gone}")):
            with self.subTest(display=display):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
                if display is not None:
                    env["DISPLAY"] = display
                run = subprocess.run([SNAKE], env=env, capture_output=True, text=True,
                                     timeout=20)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(said, run.stderr)


if __name__ == "__main__":
    unittest.main()
