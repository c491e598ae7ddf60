# SPDX-License-Identifier: MIT
"""The game on weston, natively as a Wayland client and as an X client of XWayland, as a player
meets it there. SNAKE_WAYLAND_SCALE (1 by default) is the output's scale for the native tests.

The compositor places the window, and may move it: the game's client area is found afresh in
every picture, by the field's olive frame, whose top left corner is the client pixel (5, 5). On
weston the game draws its own title bar, TITLE_BAR client pixels tall, above the client area."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

from headless_compositors import LoggedGame, ProtocolLog, object_id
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
TITLE_BAR = 22
ACTIVE_BAR, INACTIVE_BAR = (0, 0, 128), (128, 128, 128)
# The close box, in client pixels (right and bottom exclusive), with its edge's colour; its
# middle, where its cross is, and a pixel of its face left of it, which the pointer over the
# middle does not hide; the face's colour while the pointer is over it.
CLOSE_BOX_RECT = (CLIENT[0] - 20, 4 - TITLE_BAR, CLIENT[0] - 4, 18 - TITLE_BAR)
CLOSE_BOX_EDGE = (64, 64, 64)
CLOSE_BOX, CLOSE_BOX_FACE = (CLIENT[0] - 12, -11), (CLIENT[0] - 18, -11)
CLOSE_BOX_LIT = (232, 17, 35)
# Where the caption "Vorta" is, left on the bar.
CAPTION = (4, -TITLE_BAR, 60, 0)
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

    def __init__(self, desktop, env, scale, log=None):
        """With `log` (a file name), the game's standard error is its protocol log there."""
        self.desktop, self.scale, self.log_path = desktop, scale, log
        if log is None:
            self.process = subprocess.Popen([SNAKE], env=env, stderr=subprocess.PIPE)
        else:
            with open(log, "w") as file:
                self.process = subprocess.Popen([SNAKE], env=dict(env, WAYLAND_DEBUG="client"),
                                                stderr=file)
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
                said = self.process.stderr.read().decode(errors="replace") \
                    if self.log_path is None else self.log().other[-3:]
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

    def log(self):
        with open(self.log_path, errors="replace") as log:
            text = log.read()
        return ProtocolLog(text[:text.rfind("\n") + 1])

    def ended(self):
        self.go()
        if self.log_path is not None:
            return self.process.wait(timeout=SAFETY_NET), ""
        return super().ended(timeout=SAFETY_NET)

    def stop(self):
        if self.log_path is None:
            return super().stop()
        self.go()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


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

    def assertTitleBarIsCrisp(self, desktop, game, scale):
        """The bar above the client area is one colour, the active or the inactive one, but for
        the caption's glyphs at its left and the close box at its right, whose edge is exactly
        its outline of whole blocks; the client area's edge pixels are the window's colour, with
        nothing drawn over them."""
        shot = desktop.screenshot()
        left, top = game.origin(shot)
        n = scale

        def physical(x0, y0, x1, y1):
            return {(left + x * n + i, top + y * n + j) for x in range(x0, x1)
                    for y in range(y0, y1) for i in range(n) for j in range(n)}

        bar = physical(0, -TITLE_BAR, CLIENT[0], 0)
        colour = shot.physical(left + (CLIENT[0] - 40) * n, top - 2 * n)
        self.assertIn(colour, (ACTIVE_BAR, INACTIVE_BAR))
        x0, y0, x1, y1 = CLOSE_BOX_RECT
        box = physical(*CLOSE_BOX_RECT)
        outline = box - physical(x0 + 1, y0 + 1, x1 - 1, y1 - 1)
        edge = {p for p in box if shot.physical(*p) == CLOSE_BOX_EDGE}
        self.assertEqual(edge, outline, "the close box's edge is not its outline in whole blocks")
        caption = physical(*CAPTION)
        glyphs = {p for p in caption if shot.physical(*p) != colour}
        self.assertGreater(len(glyphs), 20 * n * n, "no caption on the bar")
        stray = {p for p in bar - box - caption if shot.physical(*p) != colour}
        self.assertEqual(stray, set(), "the bar has pixels of another colour")
        width, height = CLIENT
        rim = physical(0, 0, width, 1) | physical(0, height - 1, width, height) | \
            physical(0, 0, 1, height) | physical(width - 1, 0, width, height)
        darkened = {p for p in rim if shot.physical(*p) != BTN_FACE}
        self.assertEqual(darkened, set(), "the client area's edge is drawn over")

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


def wait_for(condition, what):
    """What `condition` returns once it is true; the timeout is only a safety net."""
    deadline = time.monotonic() + SAFETY_NET
    while not (found := condition()):
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} never came within {SAFETY_NET} s")
        time.sleep(0.05)
    return found


def wait_for_log(game, condition, what):
    """The game's protocol log once `condition` holds of it, the game running meanwhile."""
    def seen():
        if game.process.poll() is not None:
            raise AssertionError(f"the game ended ({game.process.returncode}) before {what}")
        log = game.log()
        return log if condition(log) else None
    return wait_for(seen, what)


def mapped_libraries(pid):
    """The file names of the shared objects mapped in the process."""
    with open(f"/proc/{pid}/maps") as maps:
        return {os.path.basename(line.split()[5]) for line in maps if len(line.split()) > 5}


# What the Wayland client needs none of: another title bar, SDL (which links libdecor, audio and
# X libraries), or the text layout and main loop libraries behind libdecor's title bar.
NOT_ON_WAYLAND = ("libdecor", "libSDL2", "libasound", "libpulse", "libpango", "libglib",
                  "libgobject", "libharfbuzz", "libEGL", "libLLVM", "libGL")


class NativeWaylandTest(WestonTest):
    """The game started as a Wayland session starts it, DISPLAY set beside WAYLAND_DISPLAY: it
    is a Wayland client of its own, which draws in memory, with no OpenGL at all."""

    def test_it_draws_crisply_under_its_own_title_bar_and_ends_on_a_terminate_signal(self):
        with WestonDesktop(scale=SCALE) as desktop:
            game = self.start(desktop, desktop.session_env, SCALE)
            game.bring_into_sight()
            # Once the snake is drawn the window has had its first tick.
            game.hold_at_head(lambda head: True, "the head")
            self.assertFrameIsCrisp(desktop, game, SCALE)
            self.assertTitleBarIsCrisp(desktop, game, SCALE)
            libraries = mapped_libraries(game.process.pid)
            self.assertIn("libwayland-client.so.0", {name[:22] for name in libraries})
            self.assertEqual({name for name in libraries if name.startswith(NOT_ON_WAYLAND)},
                             set())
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

    def test_the_pointer_shows_an_arrow_and_the_title_bar_moves_the_window_and_opens_its_menu(self):
        with WestonDesktop(scale=SCALE) as desktop, tempfile.TemporaryDirectory() as folder:
            game = WestonGame(desktop, desktop.env, SCALE, log=os.path.join(folder, "game.log"))
            self.addCleanup(game.stop)
            game.bring_into_sight()
            game.go()
            shot = desktop.screenshot()
            desktop.point(*game.on_output(shot, (300, 200)))

            def arrow_set(log):
                """The cursor surface given on the pointer's entry, once it has a picture."""
                entered = [i for i, (sent, kind, _, name, _) in enumerate(log.messages)
                           if not sent and kind == "wl_pointer" and name == "enter"]
                for sent, kind, _, name, args in log.messages[entered[0]:] if entered else []:
                    if sent and kind == "wl_pointer" and name == "set_cursor" and \
                            args[1] != "nil" and log.commits(object_id(args[1])):
                        return True
                return False

            wait_for_log(game, arrow_set, "the cursor set on the pointer's entry")
            start = game.origin(desktop.screenshot())
            grip = game.on_output(shot, (200, -TITLE_BAR // 2))
            moved = (grip[0] + 60 * SCALE, grip[1] + 50 * SCALE)
            desktop.press_button(*grip)
            # The compositor moves the window from the moment the game asks it to.
            wait_for_log(game, lambda log: log.requests("xdg_toplevel", "move"),
                         "a move asked for on the press")
            desktop.passed_on()
            desktop.drag_on(*grip, *moved)
            dragged = (start[0] + 60 * SCALE, start[1] + 50 * SCALE)
            wait_for(lambda: game.origin(desktop.screenshot()) == dragged,
                     "the window where it was dragged")
            # The right button on the bar asks the compositor for the window's menu.
            desktop.right_click(*moved)
            wait_for_log(game, lambda log: log.requests("xdg_toplevel", "show_window_menu"),
                         "the window menu asked for on a right click")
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


# The library that fails one of the connection's calls (failing_socket_calls.cpp).
FAILING_SOCKET_CALLS = os.environ.get("FAILING_SOCKET_CALLS", "")
ONE_LINE = r"\A[^\n]*: (cannot open|lost) the Wayland display wayland-test: [^\n]+\n\Z"


class WaylandStartTest(unittest.TestCase):
    """The game's start on weston when the connection fails or the compositor does not answer."""

    def test_a_connection_failing_at_each_of_its_first_calls_ends_the_game_with_one_line(self):
        if not os.path.exists(FAILING_SOCKET_CALLS):
            raise unittest.SkipTest(f"needs the fault interposer, and there is none at "
                                    f"{FAILING_SOCKET_CALLS!r}")
        with WestonDesktop() as desktop:
            for call, first_calls in (("connect", 1), ("sendmsg", 4), ("recvmsg", 6)):
                for at in range(1, first_calls + 1):
                    with self.subTest(call=call, at=at):
                        env = dict(desktop.env, LD_PRELOAD=FAILING_SOCKET_CALLS, FAIL_CALL=call,
                                   FAIL_AT=str(at))
                        # The sanitizer runtime wants to come first; the preloaded library is.
                        env["ASAN_OPTIONS"] = ":".join(filter(None, [
                            os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
                        game = subprocess.run([SNAKE], env=env, capture_output=True, text=True,
                                              timeout=SAFETY_NET)
                        self.assertEqual(game.returncode, 1, game.stderr)
                        self.assertRegex(game.stderr, ONE_LINE)

    def test_a_terminate_signal_ends_the_game_with_0_while_the_compositor_is_stopped(self):
        def shown(log):
            surface = log.window_surface()
            return surface is not None and log.commits(surface)

        for stage, stop_first, ready in (
                ("the first roundtrip", True, lambda log: log.requests("wl_display", "sync")),
                ("the window shown", False, shown)):
            with self.subTest(stage), WestonDesktop() as desktop, \
                    tempfile.TemporaryDirectory() as folder:
                compositor = desktop.compositor.pid
                try:
                    if stop_first:
                        os.kill(compositor, signal.SIGSTOP)
                    game = LoggedGame(SNAKE, desktop.env, folder)
                    self.addCleanup(game.stop)
                    game.wait_for(ready, stage, timeout=SAFETY_NET)
                    os.kill(compositor, signal.SIGSTOP)
                    self.assertEqual(game.terminated(), 0)
                finally:
                    os.kill(compositor, signal.SIGCONT)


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
