// SPDX-License-Identifier: MIT
// The Wayland window's life, one state at a time. The moves allowed, and what each state is:
//
//   Connecting -> Opening, Closing, Lost    the globals and what the outputs say are read
//   Opening    -> Configured, Closing, Lost the toplevel is made; its first configure has not come
//   Configured -> Shown, Closing, Lost      the first configure is acked; no picture committed yet
//   Shown      -> Closing, Lost             a picture is on the screen
//   Closing    -> Lost                      a close was asked (close box, compositor, TERM, INT,
//                                           HUP): the game ends, with 0, even before a window
//   Lost                                    the connection failed: nothing more is sent or read,
//                                           the objects are only destroyed (which libwayland takes
//                                           after an error), and the game ends with 1
#pragma once

namespace forms {

enum class WindowLife { Connecting, Opening, Configured, Shown, Closing, Lost };

constexpr bool MayMove(WindowLife from, WindowLife to) {
    using enum WindowLife;
    if (to == Lost) return from != Lost;
    if (to == Closing) return from != Closing && from != Lost;
    return (from == Connecting && to == Opening) || (from == Opening && to == Configured) ||
           (from == Configured && to == Shown);
}

// Whether the window still speaks to the compositor in this state.
constexpr bool IsOpen(WindowLife life) {
    return life != WindowLife::Closing && life != WindowLife::Lost;
}

}  // namespace forms
