// SPDX-License-Identifier: MIT
#include "forms/platform/wayland/wayland_keyboard.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

#include "forms/platform/wayland/xkb_keys.hpp"

namespace forms {

namespace {

// Evdev key codes are the keymap's minus 8.
constexpr std::uint32_t kEvdevOffset = 8;

}  // namespace

// Nested in WaylandKeyboard so that these plain functions, which libwayland calls through
// kListener, can reach its private members; the data pointer is the `this` that Listen hands over.
struct WaylandKeyboard::Listener {
    static WaylandKeyboard& Of(void* data) { return *static_cast<WaylandKeyboard*>(data); }

    // The descriptor belongs to the receiver, so each path closes it, the one for an unknown
    // format too.
    static void Keymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
        WaylandKeyboard& self = Of(data);
        if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            close(fd);
            return;
        }
        // The mapping outlives the descriptor, which can therefore be closed at once, whether or
        // not mmap worked.
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        close(fd);
        if (text == MAP_FAILED) return;
        xkb_keymap* keymap =
            xkb_keymap_new_from_string(self.context_, static_cast<const char*>(text),
                                       XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
        munmap(text, size);
        if (keymap == nullptr) return;
        // The old keymap and state go only once the new text has compiled, so a keymap that fails
        // leaves the keyboard as it was. On the first keymap both are null, which the unref
        // functions accept.
        xkb_state_unref(self.state_);
        xkb_keymap_unref(self.keymap_);
        self.keymap_ = keymap;
        self.state_ = xkb_state_new(keymap);
    }

    static void Enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}

    // No release reaches a window without the focus, so a key still held would otherwise repeat on
    // and on.
    static void Leave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
        Of(data).repeat_.Stop();
    }

    // A press is queued as an event, while a release only ends the repeat. Evdev code 30 becomes
    // key 38 of the keymap.
    static void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                    std::uint32_t state) {
        WaylandKeyboard& self = Of(data);
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
            self.Press(key + kEvdevOffset);
        else
            self.repeat_.Release(key + kEvdevOffset);
    }

    static void Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                          std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
        WaylandKeyboard& self = Of(data);
        if (self.state_ != nullptr)
            xkb_state_update_mask(self.state_, depressed, latched, locked, 0, 0, group);
    }

    static void RepeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
        Of(data).repeat_.SetRate(rate, delay);
    }

    static constexpr wl_keyboard_listener kListener = {&Keymap, &Enter,     &Leave,
                                                       &Key,    &Modifiers, &RepeatInfo};
};

WaylandKeyboard::WaylandKeyboard(std::deque<Event>& events, Millis (*now)())
    : events_(events), now_(now), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

WaylandKeyboard::~WaylandKeyboard() {
    Forget();
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

void WaylandKeyboard::Listen(wl_seat* seat) {
    if (keyboard_ != nullptr) return;
    keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(keyboard_, &Listener::kListener, this);
}

void WaylandKeyboard::Forget() {
    if (keyboard_ == nullptr) return;
    if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(keyboard_);
    else
        wl_keyboard_destroy(keyboard_);
    keyboard_ = nullptr;
    repeat_.Stop();
}

// Until a keymap has come there is nothing to translate the key with, and the press is dropped.
// The keymap says whether a key repeats at all.
void WaylandKeyboard::Press(std::uint32_t key) {
    if (state_ == nullptr) return;
    Emit(key);
    repeat_.Press(key, xkb_keymap_key_repeats(keymap_, key) != 0, now_());
}

// The modifiers are read at the moment of queuing, so a repeat carries those held then and not
// those of the first press. The test is > 0 because xkbcommon answers -1 for a modifier the keymap
// does not have.
void WaylandKeyboard::Emit(std::uint32_t key) {
    TShiftState shift = 0;
    if (xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0)
        shift |= ssShift;
    if (xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0)
        shift |= ssAlt;
    if (xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0)
        shift |= ssCtrl;
    const Event down =
        KeyDownEvent{VirtualKeyOfKeysym(xkb_state_key_get_one_sym(state_, key)), shift};
    events_.push_back(down);
}

void WaylandKeyboard::Repeat(Millis now) {
    if (const std::optional<std::uint32_t> key = repeat_.Due(now)) Emit(*key);
}

}  // namespace forms
