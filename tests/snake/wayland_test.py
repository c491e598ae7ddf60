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

from programs import SNAKE, GameProcess
from weston_desktop import WestonDesktop
from x_client import XConnection

SCALE = int(os.environ.get("SNAKE_WAYLAND_SCALE") or 1)
CLIENT = (684, 470)
FIELD = (5, 5, 590, 460)  # the olive frame's outer edge, right and bottom exclusive
OLIVE = (100, 100, 0)
BTN_FACE = (240, 240, 240)
HEAD = (3, 0, 0)
# The rows where the untouched snake crawls into the right side of the frame and dies.
SNAKE_ROWS = range(95, 106)
# The close box's middle, where its cross is, and a pixel of its face left of it, which the
# pointer over the middle does not hide; the face's colour while the pointer is over it.
CLOSE_BOX, CLOSE_BOX_FACE = (CLIENT[0] - 16, -12), (CLIENT[0] - 28, -12)
CLOSE_BOX_LIT = (251, 101, 66)
TICK = 0.08
# Ten times the slowest wait seen (10.4 s for the first frame or the head at scale 2, on two
# processors shared with two busy loops): only a safety net.
SAFETY_NET = 110


def frame_pixels(left, top, scale):
    """The physical pixels of the frame, each client pixel of it a block of scale x scale, for a
    client area whose top left is at (left, top)."""
    x0, y0, x1, y1 = FIELD
    outline = {(x, y) for x in range(x0, x1) for y in (y0, y1 - 1)} | \
        {(x, y) for y in range(y0, y1) for x in (x0, x1 - 1)}
    return {(left + x * scale + i, top + y * scale + j)
            for x, y in outline for i in range(scale) for j in range(scale)}


class WestonGame(GameProcess):
    """The program on weston, its client area found on the output. It is held still (SIGSTOP)
    whenever the test looks or types, and goes on only while the test waits for it to move:
    however slowly the test's turns come, the game is where the test saw it last."""

    def __init__(self, desktop, env, scale):
        self.desktop, self.scale = desktop, scale
        self.process = subprocess.Popen([SNAKE], env=env, stderr=subprocess.PIPE)
        self.held = False
        try:
            self.hold_until(lambda: self.origin(desktop.screenshot()) is not None,
                            "an exactly olive frame on the output")
        except BaseException:
            self.stop()
            raise

    def hold(self):
        if not self.held:
            os.kill(self.process.pid, signal.SIGSTOP)
            self.held = True

    def go(self):
        if self.held:
            os.kill(self.process.pid, signal.SIGCONT)
            self.held = False

    def hold_until(self, seen, what, timeout=SAFETY_NET):
        """Lets the game go on for about a tick at a time until `seen` is true of it held still;
        returns with it held. The timeout is only a safety net: a held game is slowed, not
        stopped."""
        deadline = time.monotonic() + timeout
        while True:
            self.hold()
            found = seen()
            if found:
                return found
            if self.process.poll() is not None:
                said = self.process.stderr.read().decode(errors="replace")
                raise AssertionError(f"the game ended ({self.process.returncode}, {said!r}) "
                                     f"before {what} came")
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} never came within {timeout} s")
            self.go()
            time.sleep(TICK / 2)

    def bring_into_sight(self):
        """Where the compositor has put the window partly off the output, drags it with weston's
        own move (Super and the first button) near the output's top left corner, its title bar
        on the output, and waits until the output shows it there; then the pointer goes to the
        output's top right corner, where it hides nothing of the window. The game is held still
        all the while: weston moves the window without it."""
        self.hold()
        n = self.scale
        left, top = self.origin(self.desktop.screenshot())
        if left + CLIENT[0] * n > self.desktop.WIDTH * n or \
                top + CLIENT[1] * n > self.desktop.HEIGHT * n:
            grip, place = 300 * n, (10 * n, 40 * n)
            self.desktop.drag_with_super(left + grip, top + grip, place[0] + grip, place[1] + grip)
            deadline = time.monotonic() + SAFETY_NET
            while self.origin(self.desktop.screenshot()) != place:
                if time.monotonic() > deadline:
                    raise AssertionError(f"the window, partly off the output at {(left, top)}, "
                                         f"never showed at {place}")
                time.sleep(0.05)
        self.desktop.point(self.desktop.WIDTH * n - 1, 0)

    def origin(self, shot):
        """The client area's top left on the output, or None while the frame is not there."""
        corner = shot.first(OLIVE)
        if corner is None:
            return None
        return (corner[0] - FIELD[0] * self.scale, corner[1] - FIELD[1] * self.scale)

    def head(self):
        """The head's centre in client pixels, or None while it is not on the output. The
        compositor may still show a picture the game sent before it was held, and move the
        window with it: the client area read is the one whose frame is where the output showed
        it."""
        origin = self.origin(self.desktop.screenshot())
        if origin is None:
            return None
        shot = self.desktop.screenshot(*origin, CLIENT[0] * self.scale, CLIENT[1] * self.scale,
                                       self.scale)
        if self.origin(shot) != (0, 0):
            return None
        # At the frame the head reaches out of the field.
        pixels = shot.find(HEAD, 0, 0, CLIENT[0], FIELD[3])
        if not pixels:
            return None
        xs = [x for x, _ in pixels]
        ys = [y for _, y in pixels]
        return ((min(xs) + max(xs) + 1) // 2, (min(ys) + max(ys) + 1) // 2)

    def hold_at_head(self, accept, what):
        """The head, held still where `accept` first takes it."""
        def taken():
            head = self.head()
            return head if head is not None and accept(head) else None
        return self.hold_until(taken, what)

    def on_output(self, shot, point):
        """The physical pixel of the output at this client pixel."""
        left, top = self.origin(shot)
        return left + point[0] * self.scale, top + point[1] * self.scale

    def close_box_lit(self, shot):
        return shot.physical(*self.on_output(shot, CLOSE_BOX_FACE)) == CLOSE_BOX_LIT

    def point_at_the_close_box(self):
        """Moves the pointer over the close box; whether the box was lit when the move came, so
        that the title bar is there and answers the pointer."""
        shot = self.desktop.screenshot()
        self.desktop.point(*self.on_output(shot, CLOSE_BOX))
        return self.close_box_lit(shot)

    def ended(self):
        self.go()
        return super().ended(timeout=SAFETY_NET)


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
        """The head, seen with the game held on its row y = 100 before the frame, turns down
        once Down was typed; the game goes on only when the key is waiting for it. Untouched,
        the head stays on that row until it dies at x = 600."""
        head = game.hold_at_head(lambda head: True, "the head")
        self.assertEqual(head[1], 100)
        self.assertLess(head[0], 590)
        desktop.press("Down")
        turned = game.hold_at_head(lambda head: head[1] > 100 or head[0] >= 600,
                                   "the head off its row or at the frame")
        self.assertGreater(turned[1], 100, "the snake ran on into the frame")
        game.go()


def mapped_libraries(pid):
    """The file names of the shared objects mapped in the process."""
    with open(f"/proc/{pid}/maps") as maps:
        return {os.path.basename(line.split()[5]) for line in maps if len(line.split()) > 5}


class NativeWaylandTest(WestonTest):
    """The game started as a Wayland session starts it, DISPLAY set beside WAYLAND_DISPLAY: it
    is a Wayland client of its own, which draws in memory, with no OpenGL at all."""

    def test_it_draws_crisply_and_ends_on_a_terminate_signal(self):
        with WestonDesktop(scale=SCALE) as desktop:
            game = self.start(desktop, desktop.session_env, SCALE)
            game.bring_into_sight()
            # Once the snake is drawn the window has had its first tick.
            game.hold_at_head(lambda head: True, "the head")
            self.assertFrameIsCrisp(desktop, game, SCALE)
            libraries = mapped_libraries(game.process.pid)
            self.assertTrue(any(name.startswith("libdecor-cairo") for name in libraries),
                            "no libdecor title bar: the game is not a Wayland client")
            self.assertEqual({name for name in libraries
                              if name.startswith(("libEGL", "libLLVM", "libGL"))}, set())
            game.go()
            game.process.send_signal(signal.SIGTERM)
            self.assertEqual(game.ended(), (0, ""))

    def test_the_pointer_on_the_title_bar_leaves_the_field_as_it_was(self):
        """The compositor keeps the picture: when the title bar draws itself again under the
        pointer, the field is not painted again (a paint would fill all of it with the tail's
        colour). Between the two looks the game may only have moved the snake on its row and put
        down food squares of 10 x 10 pixels, one every five seconds of its time, however long a
        busy machine makes that."""
        with WestonDesktop(scale=SCALE) as desktop:
            game = self.start(desktop, desktop.session_env, SCALE)
            game.bring_into_sight()
            game.hold_at_head(lambda head: True, "the head")
            before = self.field(desktop, game)
            game.hold_until(game.point_at_the_close_box, "the close box lit under the pointer")
            desktop.point(desktop.WIDTH * SCALE - 1, 0)
            # The title bar shows the box unlit again once the game has answered the move.
            game.hold_until(lambda: not game.close_box_lit(desktop.screenshot()),
                            "the close box unlit")
            after = self.field(desktop, game)
            changed = sum(before[point] != after[point] for point in before)
            self.assertLess(changed, len(before) // 10,
                            f"{changed} of the field's {len(before)} pixels changed")
            game.go()
            game.process.send_signal(signal.SIGTERM)
            self.assertEqual(game.ended(), (0, ""))

    def field(self, desktop, game):
        """The client pixels inside the field's frame, away from the snake's rows."""
        origin = game.origin(desktop.screenshot())
        shot = desktop.screenshot(*origin, CLIENT[0] * SCALE, CLIENT[1] * SCALE, SCALE)
        return {(x, y): shot.pixel(x, y) for x in range(FIELD[0] + 1, FIELD[2] - 1)
                for y in range(FIELD[1] + 1, FIELD[3] - 1) if y not in SNAKE_ROWS}

    def test_a_compositor_that_goes_ends_the_game_with_one_line_and_exit_code_1(self):
        with WestonDesktop(scale=SCALE) as desktop:
            game = self.start(desktop, desktop.session_env, SCALE)
            game.go()
            desktop.compositor.kill()
            desktop.compositor.wait()
            code, said = game.ended()
            self.assertEqual(code, 1)
            self.assertRegex(said, r"\A[^\n]*: lost the Wayland display wayland-test: [^\n]+\n\Z")

    def test_the_arrows_steer_and_the_close_box_of_its_title_bar_ends_the_game(self):
        with WestonDesktop(scale=SCALE) as desktop:
            game = self.start(desktop, desktop.session_env, SCALE)
            game.bring_into_sight()
            self.assertSteers(desktop, game)
            # The close box is the title bar's rightmost button, 32 by 24 pixels. The pointer is
            # moved over it until it lights up (before the title bar is drawn, or before the game
            # answers, a move over it is lost, and moving again changes nothing else); then one
            # click, which the game takes as it took the move.
            game.hold_until(game.point_at_the_close_box, "the close box lit under the pointer")
            desktop.click(*game.on_output(desktop.screenshot(), CLOSE_BOX))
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
