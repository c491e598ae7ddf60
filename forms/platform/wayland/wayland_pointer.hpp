// SPDX-License-Identifier: MIT
// The seat's pointer: where it is over the window, its buttons, and the cursor it shows there,
// the cursor theme's default arrow (XCURSOR_THEME, XCURSOR_SIZE) at the window's whole scale,
// set anew each time the pointer enters. The theme is read at the first entry, not at start-up.
#pragma once

#include <cstdint>

struct wl_compositor;
struct wl_cursor_theme;
struct wl_pointer;
struct wl_seat;
struct wl_shm;
struct wl_surface;

namespace forms {

// What the window hears of the pointer, in the surface's logical pixels.
class PointerHandler {
  public:
    virtual void PointerMoved(double x, double y) = 0;
    virtual void PointerLeft() = 0;
    virtual void PointerButton(std::uint32_t serial, std::uint32_t button, bool pressed, double x,
                               double y) = 0;
    // The whole scale the cursor is drawn at.
    virtual int CursorScale() const = 0;

  protected:
    ~PointerHandler() = default;
};

class WaylandPointer {
  public:
    WaylandPointer(wl_compositor* compositor, wl_shm* shm);
    ~WaylandPointer();
    WaylandPointer(const WaylandPointer&) = delete;
    WaylandPointer& operator=(const WaylandPointer&) = delete;

    // Events over `surface` go to `handler`.
    void Watch(wl_surface* surface, PointerHandler* handler);
    // Takes the seat's pointer once the seat says it has one, and lets it go when it has none.
    void Listen(wl_seat* seat);
    void Forget();

  private:
    struct Listener;

    void SetCursor(std::uint32_t serial);

    wl_compositor* compositor_;
    wl_shm* shm_;
    wl_pointer* pointer_ = nullptr;
    wl_surface* watched_ = nullptr;
    PointerHandler* handler_ = nullptr;
    bool over_ = false;
    double x_ = 0;
    double y_ = 0;
    wl_surface* cursor_ = nullptr;
    wl_cursor_theme* theme_ = nullptr;
    int themeScale_ = 0;
};

}  // namespace forms
