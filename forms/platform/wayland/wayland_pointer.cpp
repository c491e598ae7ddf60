// SPDX-License-Identifier: MIT
#include "forms/platform/wayland/wayland_pointer.hpp"

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cstdlib>

namespace forms {

namespace {

constexpr int kDefaultCursorSize = 24;
// A cursor bigger than this is no cursor a theme has.
constexpr int kLargestCursorSize = 256;
// The theme's default arrow, by its old name and its newer one.
constexpr const char* kArrowNames[] = {"left_ptr", "default"};

int CursorSize() {
    const char* size = std::getenv("XCURSOR_SIZE");
    const int asked = size != nullptr ? std::atoi(size) : 0;
    return asked > 0 ? std::min(asked, kLargestCursorSize) : kDefaultCursorSize;
}

}  // namespace

struct WaylandPointer::Listener {
    static WaylandPointer& Of(void* data) { return *static_cast<WaylandPointer*>(data); }

    static void Enter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface,
                      wl_fixed_t x, wl_fixed_t y) {
        WaylandPointer& self = Of(data);
        self.over_ = surface != nullptr && surface == self.watched_;
        if (!self.over_) return;
        self.SetCursor(serial);
        self.x_ = wl_fixed_to_double(x);
        self.y_ = wl_fixed_to_double(y);
        self.handler_->PointerMoved(self.x_, self.y_);
    }
    static void Leave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
        WaylandPointer& self = Of(data);
        if (self.over_) self.handler_->PointerLeft();
        self.over_ = false;
    }
    static void Motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        WaylandPointer& self = Of(data);
        if (!self.over_) return;
        self.x_ = wl_fixed_to_double(x);
        self.y_ = wl_fixed_to_double(y);
        self.handler_->PointerMoved(self.x_, self.y_);
    }
    static void Button(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t,
                       std::uint32_t button, std::uint32_t state) {
        WaylandPointer& self = Of(data);
        if (self.over_)
            self.handler_->PointerButton(serial, button, state == WL_POINTER_BUTTON_STATE_PRESSED,
                                         self.x_, self.y_);
    }
    static void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
    static void Frame(void*, wl_pointer*) {}
    static void AxisSource(void*, wl_pointer*, std::uint32_t) {}
    static void AxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void AxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

    // Built member by member: newer headers add events of pointer versions above the one
    // bound, which the compositor never sends here.
    static constexpr wl_pointer_listener kListener = [] {
        wl_pointer_listener listener{};
        listener.enter = &Enter;
        listener.leave = &Leave;
        listener.motion = &Motion;
        listener.button = &Button;
        listener.axis = &Axis;
        listener.frame = &Frame;
        listener.axis_source = &AxisSource;
        listener.axis_stop = &AxisStop;
        listener.axis_discrete = &AxisDiscrete;
        return listener;
    }();
};

WaylandPointer::WaylandPointer(wl_compositor* compositor, wl_shm* shm)
    : compositor_(compositor), shm_(shm) {}

WaylandPointer::~WaylandPointer() {
    Forget();
    if (cursor_ != nullptr) wl_surface_destroy(cursor_);
    if (theme_ != nullptr) wl_cursor_theme_destroy(theme_);
}

void WaylandPointer::Watch(wl_surface* surface, PointerHandler* handler) {
    watched_ = surface;
    handler_ = handler;
    over_ = false;
}

void WaylandPointer::Listen(wl_seat* seat) {
    if (pointer_ != nullptr) return;
    pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(pointer_, &Listener::kListener, this);
}

void WaylandPointer::Forget() {
    if (pointer_ == nullptr) return;
    if (over_) handler_->PointerLeft();
    over_ = false;
    if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(pointer_);
    else
        wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
}

// Without a theme, or an arrow in it, the compositor's cursor stays.
void WaylandPointer::SetCursor(std::uint32_t serial) {
    const int scale = std::clamp(handler_->CursorScale(), 1, 8);
    if (theme_ == nullptr || themeScale_ != scale) {
        if (theme_ != nullptr) wl_cursor_theme_destroy(theme_);
        theme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), CursorSize() * scale, shm_);
        themeScale_ = scale;
    }
    if (theme_ == nullptr) return;
    wl_cursor* arrow = nullptr;
    for (const char* name : kArrowNames) {
        if (arrow == nullptr) arrow = wl_cursor_theme_get_cursor(theme_, name);
    }
    if (arrow == nullptr || arrow->image_count == 0) return;
    wl_cursor_image* image = arrow->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (buffer == nullptr) return;
    // A theme without the size asked for gives its nearest, which may not divide by the scale.
    const int fits = image->width % scale == 0 && image->height % scale == 0 ? scale : 1;
    if (cursor_ == nullptr) cursor_ = wl_compositor_create_surface(compositor_);
    wl_surface_set_buffer_scale(cursor_, fits);
    wl_surface_attach(cursor_, buffer, 0, 0);
    wl_surface_damage_buffer(cursor_, 0, 0, static_cast<std::int32_t>(image->width),
                             static_cast<std::int32_t>(image->height));
    wl_surface_commit(cursor_);
    wl_pointer_set_cursor(pointer_, serial, cursor_,
                          static_cast<std::int32_t>(image->hotspot_x) / fits,
                          static_cast<std::int32_t>(image->hotspot_y) / fits);
}

}  // namespace forms
