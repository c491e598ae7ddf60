// SPDX-License-Identifier: MIT
// The seat's keyboard: keys through xkbcommon with the keymap the compositor sends, and their
// auto-repeat, which a Wayland client makes itself at the rate and delay the compositor says.
// Every key-down and every repeat goes on the event queue it was given.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "forms/platform/wayland/key_repeat.hpp"
#include "forms/toolkit/window_system.hpp"

struct wl_keyboard;
struct wl_seat;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace forms {

class WaylandKeyboard {
  public:
    // `now` is the clock repeats keep to.
    WaylandKeyboard(std::deque<Event>& events, Millis (*now)());
    ~WaylandKeyboard();
    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

    // Takes the seat's keyboard once the seat says it has one, and lets it go (released where
    // the seat's version has the request) when the seat has lost it.
    void Listen(wl_seat* seat);
    void Forget();
    // When the held key repeats next, if one does.
    std::optional<Millis> NextRepeat() const { return repeat_.Next(); }
    // Queues the held key's repeat if it is due at `now`; a late one comes once.
    void Repeat(Millis now);

  private:
    struct Listener;

    void Press(std::uint32_t key);
    void Emit(std::uint32_t key);

    std::deque<Event>& events_;
    Millis (*now_)();
    wl_keyboard* keyboard_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    KeyRepeat repeat_;
};

}  // namespace forms
