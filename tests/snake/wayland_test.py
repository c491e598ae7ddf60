# SPDX-License-Identifier: MIT
"""The game on weston, natively as a Wayland client and as an X client of XWayland, as a player
meets it there. SNAKE_WAYLAND_SCALE (1 by default) is the output's scale for the native tests.

The compositor places the window, and may still move it a little once it is shown (when the
client's title bar comes): the game's client area is found afresh in every picture, by the
field's olive frame, whose top left corner is the client pixel (5, 5)."""

import os
import signal
import subprocess
import time
import unittest

from desktop import WestonDesktop, XConnection

SNAKE = os.environ.get("SNAKE", "snake")
SCALE = int(os.environ.get("SNAKE_WAYLAND_SCALE") or 1)
CLIENT = (684, 470)
FIELD = (5, 5, 590, 460)  # the olive frame's outer edge, right and bottom exclusive
OLIVE = (100, 100, 0)
BTN_FACE = (240, 240, 240)
HEAD = (3, 0, 0)
# The rows where the untouched snake crawls into the right side of the frame and dies.
SNAKE_ROWS = range(95, 106)


def frame_pixels(left, top, scale):
    """The physical pixels of the frame, each client pixel of it a block of scale x scale, for a
    client area whose top left is at (left, top)."""
    x0, y0, x1, y1 = FIELD
    outline = {(x, y) for x in range(x0, x1) for y in (y0, y1 - 1)} | \
        {(x, y) for y in range(y0, y1) for x in (x0, x1 - 1)}
    return {(left + x * scale + i, top + y * scale + j)
            for x, y in outline for i in range(scale) for j in range(scale)}


class WestonGame:
    """The program on weston, its client area found on the output."""

    def __init__(self, desktop, env, scale):
        self.desktop, self.scale = desktop, scale
        self.process = subprocess.Popen([SNAKE], env=env, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while self.origin(desktop.screenshot()) is None:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                raise AssertionError("no exactly olive frame came on the output")
            time.sleep(0.05)

    def bring_into_sight(self):
        """Where the compositor has put the window partly off the output, drags it by its title
        bar (above the client area) to the output's left edge; then the pointer goes to the
        output's top right corner, where it hides nothing of the window. A drag that ends before the
        compositor has taken the press for a move moves nothing: it is made again."""
        n = self.scale
        for _ in range(5):
            left, top = self.origin(self.desktop.screenshot())
            if left + CLIENT[0] * n <= self.desktop.WIDTH * n and \
                    top + CLIENT[1] * n <= self.desktop.HEIGHT * n:
                return
            self.desktop.drag(left + 100 * n, top - 12 * n, 110 * n, top - 12 * n)
            self.desktop.point(self.desktop.WIDTH * n - 1, 0)
            deadline = time.monotonic() + 2
            while time.monotonic() < deadline and \
                    self.origin(self.desktop.screenshot()) == (left, top):
                time.sleep(0.05)
        raise AssertionError(f"the window stays partly off the output, at {(left, top)}")

    def origin(self, shot):
        """The client area's top left on the output, or None while the frame is not there."""
        corner = shot.first(OLIVE)
        if corner is None:
            return None
        return (corner[0] - FIELD[0] * self.scale, corner[1] - FIELD[1] * self.scale)

    def head(self):
        """The head's centre in client pixels, or None while it is not on the output."""
        origin = self.origin(self.desktop.screenshot())
        if origin is None:
            return None
        shot = self.desktop.screenshot(*origin, CLIENT[0] * self.scale, CLIENT[1] * self.scale,
                                       self.scale)
        pixels = shot.find(HEAD, 0, 0, FIELD[2], FIELD[3])
        if not pixels:
            return None
        xs = [x for x, _ in pixels]
        ys = [y for _, y in pixels]
        return ((min(xs) + max(xs) + 1) // 2, (min(ys) + max(ys) + 1) // 2)

    def wait_for_head(self, accept, timeout=8):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            head = self.head()
            if head is not None and accept(head):
                return head
            time.sleep(0.05)
        raise AssertionError("the head never got where it should")

    def ended(self):
        _, said = self.process.communicate(timeout=20)
        return self.process.returncode, said.decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()


class WestonTest(unittest.TestCase):
    def start(self, desktop, env, scale):
        game = WestonGame(desktop, env, scale)
        self.addCleanup(game.stop)
        return game

    def assertFrameIsCrisp(self, desktop, game, scale):
        """Exactly the frame's pixels are olive, none blurred into its neighbours; outside it the
        window's colour. (Inside, a repaint after the first tick fills the field with the colour
        that tick left.)"""
        shot = desktop.screenshot()
        left, top = game.origin(shot)
        away_from_the_snake = lambda pixels: {
            (x, y) for x, y in pixels if (y - top) // scale not in SNAKE_ROWS}
        expected = away_from_the_snake(frame_pixels(left, top, scale))
        olive = away_from_the_snake(shot.find(OLIVE, 0, 0, shot.width, shot.height))
        self.assertEqual(len(olive), len(expected))
        self.assertEqual(olive, expected)
        for x, y in ((FIELD[0] * scale - 1, 300 * scale), (300 * scale, FIELD[1] * scale - 1),
                     (FIELD[2] * scale, 300 * scale), (300 * scale, FIELD[3] * scale)):
            self.assertEqual(shot.physical(left + x, top + y), BTN_FACE)

    def assertSteers(self, desktop, game):
        game.wait_for_head(lambda head: True)
        desktop.press("Down")
        # Untouched, the head stays on the row y = 100 until it dies.
        game.wait_for_head(lambda head: head[1] > 110)


class NativeWaylandTest(WestonTest):
    def test_it_draws_crisply_and_ends_on_a_terminate_signal(self):
        with WestonDesktop(scale=SCALE) as desktop:
            game = self.start(desktop, desktop.env, SCALE)
            game.bring_into_sight()
            self.assertFrameIsCrisp(desktop, game, SCALE)
            game.process.send_signal(signal.SIGTERM)
            self.assertEqual(game.ended(), (0, ""))

    def test_the_arrows_steer_and_the_close_box_of_its_title_bar_ends_the_game(self):
        with WestonDesktop(scale=SCALE) as desktop:
            game = self.start(desktop, desktop.env, SCALE)
            game.bring_into_sight()
            self.assertSteers(desktop, game)
            # The close box is the title bar's rightmost button, 32 by 24 pixels. A click that
            # comes while the title bar is not yet drawn or not yet answering is lost: it is given
            # again until the game has ended.
            for _ in range(10):
                left, top = game.origin(desktop.screenshot())
                desktop.click(left + (CLIENT[0] - 16) * SCALE, top - 12 * SCALE)
                try:
                    game.process.wait(timeout=2)
                    break
                except subprocess.TimeoutExpired:
                    pass
            self.assertEqual(game.ended(), (0, ""))


class XWaylandTest(WestonTest):
    def test_it_plays_through_xwayland_and_ends_when_closed(self):
        with WestonDesktop(xwayland=True) as desktop:
            game = self.start(desktop, desktop.xwayland_env, 1)
            game.bring_into_sight()
            self.assertFrameIsCrisp(desktop, game, 1)
            self.assertSteers(desktop, game)
            window = int(subprocess.run(
                ["xdotool", "search", "--name", "^Vorta$"], env=desktop.xwayland_env,
                capture_output=True, text=True, timeout=10, check=True).stdout.split()[0])
            with XConnection(desktop.xwayland_display) as x:
                x.send_client_message(window, window, "WM_PROTOCOLS",
                                      [x.atom("WM_DELETE_WINDOW"), 0])
            self.assertEqual(game.ended(), (0, ""))


if __name__ == "__main__":
    unittest.main()
