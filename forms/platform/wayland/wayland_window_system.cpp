// SPDX-License-Identifier: MIT
#include "forms/platform/wayland/wayland_window_system.hpp"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/core/color.hpp"
#include "forms/drawing/memory_canvas.hpp"
#include "forms/platform/wayland/closing_signals.hpp"
#include "forms/platform/wayland/protocols/fractional-scale-v1-client-protocol.h"
#include "forms/platform/wayland/protocols/viewporter-client-protocol.h"
#include "forms/platform/wayland/protocols/xdg-activation-v1-client-protocol.h"
#include "forms/platform/wayland/protocols/xdg-decoration-unstable-v1-client-protocol.h"
#include "forms/platform/wayland/protocols/xdg-shell-client-protocol.h"
#include "forms/platform/wayland/shm_buffers.hpp"
#include "forms/platform/wayland/surface_scale.hpp"
#include "forms/platform/wayland/title_bar.hpp"
#include "forms/platform/wayland/wayland_keyboard.hpp"
#include "forms/platform/wayland/wayland_pointer.hpp"
#include "forms/platform/wayland/window_life.hpp"

namespace forms {

namespace {

// The steady clock does not jump when the time of day is set. Now() and the keyboard's repeats
// both use it, so deadlines and repeat times can be compared.
Millis Clock() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Follows libwayland's own rule for a null display name, so that error messages name the display
// that was tried.
std::string DisplayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr ? name : "wayland-0";
}

// The launcher's token, taken once: a program the game started would otherwise be handed it.
std::string TakeActivationToken() {
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    std::string taken = token != nullptr ? token : "";
    unsetenv("XDG_ACTIVATION_TOKEN");
    return taken;
}

// libwayland writes what it has to say of a failure (a protocol error the compositor sent) to
// standard error; it is kept instead, for the one line the game ends with.
std::string& LibraryMessage() {
    static std::string message;
    return message;
}

void KeepLibraryMessage(const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string& message = LibraryMessage();
    message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
}

// Binds at the lower of the two versions: above the offered one is a protocol error, and above the
// wanted one could bring events the listeners here have no handler for. A seat offered at 9 and
// wanted at 5 is bound at 5, one offered at 3 at 3.
template <class Proxy>
Proxy* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
            std::uint32_t offered, std::uint32_t wanted) {
    return static_cast<Proxy*>(
        wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

struct Output {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    // The scale said, taken once the output says it is done describing itself.
    int said = 1;
    int scale = 1;
};

struct WaylandWindowSystem::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* shell = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractional = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    xdg_activation_v1* activation = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
    std::unique_ptr<WaylandKeyboard> keyboard;
    std::unique_ptr<WaylandPointer> pointer;
    // The window's outputs change when one goes, its scale when one says a new one.
    bool outputsChanged = false;

    explicit Connection(std::deque<Event>& events)
        : keyboard(std::make_unique<WaylandKeyboard>(events, &Clock)) {}

    ~Connection() {
        keyboard.reset();
        pointer.reset();
        for (const auto& output : outputs) wl_output_destroy(output->output);
        if (activation != nullptr) xdg_activation_v1_destroy(activation);
        if (decorations != nullptr) zxdg_decoration_manager_v1_destroy(decorations);
        if (fractional != nullptr) wp_fractional_scale_manager_v1_destroy(fractional);
        if (viewporter != nullptr) wp_viewporter_destroy(viewporter);
        if (shell != nullptr) xdg_wm_base_destroy(shell);
        if (seat != nullptr) wl_seat_destroy(seat);
        if (shm != nullptr) wl_shm_destroy(shm);
        if (compositor != nullptr) wl_compositor_destroy(compositor);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (display != nullptr) wl_display_disconnect(display);
    }

    int LargestScale() const {
        int scale = 1;
        for (const auto& output : outputs) scale = std::max(scale, output->scale);
        return scale;
    }

    static void OutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, std::int32_t, const char*, const char*, std::int32_t) {
    }
    static void OutputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t,
                           std::int32_t) {}
    static void OutputDone(void* data, wl_output*) {
        Output& output = *static_cast<Output*>(data);
        output.scale = output.said;
    }
    static void OutputScale(void* data, wl_output*, std::int32_t scale) {
        static_cast<Output*>(data)->said = ClampScale(scale);
    }
    static void OutputName(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kOutputListener = {
        &OutputGeometry, &OutputMode, &OutputDone, &OutputScale, &OutputName, &OutputName};

    // A seat may lose its keyboard or pointer (unplugged) and get one back.
    static void SeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
        Connection& self = *static_cast<Connection*>(data);
        if (capabilities & WL_SEAT_CAPABILITY_KEYBOARD)
            self.keyboard->Listen(seat);
        else
            self.keyboard->Forget();
        if (capabilities & WL_SEAT_CAPABILITY_POINTER)
            self.pointer->Listen(seat);
        else
            self.pointer->Forget();
    }
    static void SeatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener kSeatListener = {&SeatCapabilities, &SeatName};

    static void Ping(void*, xdg_wm_base* shell, std::uint32_t serial) {
        xdg_wm_base_pong(shell, serial);
    }
    static constexpr xdg_wm_base_listener kShellListener = {&Ping};

    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        Connection& self = *static_cast<Connection*>(data);
        const std::string kind = interface;
        if (kind == wl_compositor_interface.name && version >= 4) {
            self.compositor =
                Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
        } else if (kind == wl_shm_interface.name) {
            self.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
        } else if (kind == wl_seat_interface.name && self.seat == nullptr) {
            self.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        } else if (kind == xdg_wm_base_interface.name) {
            self.shell = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
            xdg_wm_base_add_listener(self.shell, &kShellListener, &self);
        } else if (kind == wl_output_interface.name && version >= 2) {
            auto output = std::make_unique<Output>();
            output->name = name;
            output->output = Bind<wl_output>(registry, name, &wl_output_interface, version, 2);
            wl_output_add_listener(output->output, &kOutputListener, output.get());
            self.outputs.push_back(std::move(output));
        } else if (kind == wp_viewporter_interface.name) {
            self.viewporter =
                Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
        } else if (kind == wp_fractional_scale_manager_v1_interface.name) {
            self.fractional = Bind<wp_fractional_scale_manager_v1>(
                registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
        } else if (kind == zxdg_decoration_manager_v1_interface.name) {
            self.decorations = Bind<zxdg_decoration_manager_v1>(
                registry, name, &zxdg_decoration_manager_v1_interface, version, 1);
        } else if (kind == xdg_activation_v1_interface.name) {
            self.activation =
                Bind<xdg_activation_v1>(registry, name, &xdg_activation_v1_interface, version, 1);
        }
    }
    static void GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
        Connection& self = *static_cast<Connection*>(data);
        std::erase_if(self.outputs, [&](const std::unique_ptr<Output>& output) {
            if (output->name != name) return false;
            wl_output_destroy(output->output);
            self.outputsChanged = true;
            return true;
        });
    }
    static constexpr wl_registry_listener kRegistryListener = {&Global, &GlobalRemove};
};

struct WaylandWindowSystem::Window final : PointerHandler {
    WaylandWindowSystem& system;
    Connection& connection;
    WindowSettings settings;
    MemoryCanvas canvas;
    ShmBuffers buffers;
    TitleBar bar;
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractional = nullptr;
    wl_callback* frameCallback = nullptr;
    std::vector<wl_output*> entered;
    std::optional<int> preferred120;
    SurfaceScale scale;
    bool scaleChosen = false;
    // Whether the window draws its own title bar: where the compositor offers to draw one, it
    // is asked to, and its answer comes before the configure it belongs to.
    bool ownBar = true;
    bool saidOwnBar = true;
    // Changed canvas parts the compositor has not been given yet, and whether the bar changed.
    Damage damage;
    bool barDamaged = false;
    // A new buffer is new everywhere, the sliver beyond the picture included.
    bool wholeBuffer = false;
    bool scaleToSet = false;
    bool commitAsked = false;
    // The close box takes a click: pressed on it and let go on it.
    bool closePressed = false;

    Window(WaylandWindowSystem& system, const WindowSettings& settings)
        : system(system),
          connection(*system.connection_),
          settings(settings),
          buffers(connection.shm),
          bar(settings.Caption) {}

    ~Window() {
        if (connection.pointer) connection.pointer->Watch(nullptr, nullptr);
        if (frameCallback != nullptr) wl_callback_destroy(frameCallback);
        if (decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration);
        if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
        if (shellSurface != nullptr) xdg_surface_destroy(shellSurface);
        if (fractional != nullptr) wp_fractional_scale_v1_destroy(fractional);
        if (viewport != nullptr) wp_viewport_destroy(viewport);
        if (surface != nullptr) wl_surface_destroy(surface);
    }

    TRect Client() const { return canvas.Buffer().Bounds(); }
    int BarHeight() const { return ownBar ? TitleBar::kHeight : 0; }

    ScaleOffer Offer() const {
        ScaleOffer offer;
        offer.HasViewporter = viewport != nullptr;
        offer.Preferred120 = preferred120;
        // Before the window is on any output, the largest scale of all is the likeliest.
        int largest = entered.empty() ? connection.LargestScale() : 1;
        for (wl_output* output : entered) {
            for (const auto& known : connection.outputs)
                if (known->output == output) largest = std::max(largest, known->scale);
        }
        offer.OutputScale = largest;
        return offer;
    }

    // Takes the scale the compositor's offer comes to now; a new one needs new buffers, the
    // whole picture in them, and, where the logical size changes, new size limits.
    void Rescale() {
        const SurfaceScale chosen =
            ChooseScale({canvas.Width(), canvas.Height() + BarHeight()}, Offer());
        if (chosen == scale && scaleChosen) return;
        scale = chosen;
        scaleChosen = true;
        const int top = BarHeight() * scale.Draw;
        buffers.Resize(scale.Buffer.Width, scale.Buffer.Height, Client(), scale.Draw, top,
                       ColorToPixel(settings.Color));
        if (ownBar) bar.Resize(canvas.Width(), scale.Draw);
        damage.Clear();
        damage.Add(Client());
        wholeBuffer = true;
        const int width = scale.Logical.Width;
        const int height = scale.Logical.Height;
        xdg_toplevel_set_min_size(toplevel, width, height);
        xdg_toplevel_set_max_size(toplevel, width, height);
        // The window has no translucent pixel: the compositor need draw nothing behind it.
        wl_region* opaque = wl_compositor_create_region(connection.compositor);
        wl_region_add(opaque, 0, 0, width, height);
        wl_surface_set_opaque_region(surface, opaque);
        wl_region_destroy(opaque);
        scaleToSet = true;
    }

    // The buffer scale and the viewport go with the first buffer made for them: with the one
    // attached before, a commit of them could make a size the scale does not divide.
    void SetScale() {
        if (!scaleToSet) return;
        wl_surface_set_buffer_scale(surface, scale.BufferScale);
        if (viewport != nullptr) {
            if (scale.Viewport)
                wp_viewport_set_destination(viewport, scale.Logical.Width, scale.Logical.Height);
            else
                wp_viewport_set_destination(viewport, -1, -1);
        }
        scaleToSet = false;
    }

    // Shows what changed, if the compositor has asked for a frame since the last; false when no
    // buffer could be made.
    bool Commit() {
        if (system.life_ != WindowLife::Configured && system.life_ != WindowLife::Shown)
            return true;
        if (system.life_ == WindowLife::Configured && !system.painted_) return true;
        const bool changed = !damage.Rects().empty() || barDamaged;
        bool ok = true;
        wl_buffer* buffer =
            frameCallback == nullptr && changed
                ? buffers.Draw(canvas.Buffer(), ownBar ? bar.Pixels() : PixelBuffer{}, ok)
                : nullptr;
        if (buffer == nullptr) {
            // The compositor keeps the picture it has; the configure's ack is shown.
            if (commitAsked && system.life_ == WindowLife::Shown) wl_surface_commit(surface);
            commitAsked = false;
            return ok;
        }
        SetScale();
        wl_surface_attach(surface, buffer, 0, 0);
        const int n = scale.Draw;
        const int top = BarHeight() * n;
        if (wholeBuffer) {
            wl_surface_damage_buffer(surface, 0, 0, scale.Buffer.Width, scale.Buffer.Height);
        } else {
            if (barDamaged) wl_surface_damage_buffer(surface, 0, 0, scale.Buffer.Width, top);
            for (const TRect& rect : damage.Rects()) {
                wl_surface_damage_buffer(surface, rect.Left * n, rect.Top * n + top,
                                         (rect.Right - rect.Left) * n,
                                         (rect.Bottom - rect.Top) * n);
            }
        }
        wholeBuffer = false;
        barDamaged = false;
        damage.Clear();
        frameCallback = wl_surface_frame(surface);
        wl_callback_add_listener(frameCallback, &kFrameListener, this);
        wl_surface_commit(surface);
        if (system.life_ == WindowLife::Configured) system.Move(WindowLife::Shown);
        commitAsked = false;
        return true;
    }

    // Canvas pixels of the whole picture (bar included) at a point in logical ones.
    double PictureX(double x) const {
        return x * scale.Buffer.Width / std::max(1, scale.Logical.Width) / scale.Draw;
    }
    double PictureY(double y) const {
        return y * scale.Buffer.Height / std::max(1, scale.Logical.Height) / scale.Draw;
    }
    TitleBar::Part BarPart(double x, double y) const {
        return ownBar ? bar.At(PictureX(x), PictureY(y)) : TitleBar::Part::None;
    }
    void LightCloseBox(bool lit) {
        if (ownBar && bar.SetCloseLit(lit)) BarChanged();
    }
    void BarChanged() {
        buffers.BarChanged();
        barDamaged = true;
    }

    void PointerMoved(double x, double y) override {
        LightCloseBox(BarPart(x, y) == TitleBar::Part::CloseBox);
    }
    void PointerLeft() override {
        closePressed = false;
        LightCloseBox(false);
    }
    void PointerButton(std::uint32_t serial, std::uint32_t button, bool pressed, double x,
                       double y) override {
        const TitleBar::Part part = BarPart(x, y);
        if (button == BTN_LEFT && pressed && part == TitleBar::Part::Caption) {
            xdg_toplevel_move(toplevel, connection.seat, serial);
        } else if (button == BTN_LEFT) {
            if (!pressed && closePressed && part == TitleBar::Part::CloseBox) system.Close();
            closePressed = pressed && part == TitleBar::Part::CloseBox;
        } else if (button == BTN_RIGHT && pressed && part != TitleBar::Part::None) {
            xdg_toplevel_show_window_menu(toplevel, connection.seat, serial,
                                          static_cast<std::int32_t>(x),
                                          static_cast<std::int32_t>(y));
        }
    }
    int CursorScale() const override { return scale.Draw; }

    static Window& Of(void* data) { return *static_cast<Window*>(data); }

    // Only lifts the block on drawing. Damage that gathered meanwhile is shown by the Commit of
    // the next Settle, not from inside the callback.
    static void FrameDone(void* data, wl_callback* callback, std::uint32_t) {
        wl_callback_destroy(callback);
        Of(data).frameCallback = nullptr;
    }
    static constexpr wl_callback_listener kFrameListener = {&FrameDone};

    // A new output may bring another scale, which Rescale looks up at the next Settle.
    static void Enter(void* data, wl_surface*, wl_output* output) {
        Of(data).entered.push_back(output);
    }
    static void Leave(void* data, wl_surface*, wl_output* output) {
        std::erase(Of(data).entered, output);
    }
    // Built member by member: newer protocol headers (Debian 13's) add events of surface
    // versions above the one bound, which the compositor never sends here.
    static constexpr wl_surface_listener kSurfaceListener = [] {
        wl_surface_listener listener{};
        listener.enter = &Enter;
        listener.leave = &Leave;
        return listener;
    }();

    static void PreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale120) {
        Of(data).preferred120 = ClampScale120(scale120);
    }
    static constexpr wp_fractional_scale_v1_listener kFractionalListener = {&PreferredScale};

    static void DecorationMode(void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
        Of(data).saidOwnBar = mode != ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
    }
    static constexpr zxdg_toplevel_decoration_v1_listener kDecorationListener = {&DecorationMode};

    // The size is the window's own whatever the compositor suggests (maximized, tiled); the
    // states say whether it is the active window, which the bar shows.
    static void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t, std::int32_t,
                                  wl_array* states) {
        Window& self = Of(data);
        bool active = false;
        for (std::size_t at = 0; at + sizeof(std::uint32_t) <= states->size;
             at += sizeof(std::uint32_t)) {
            std::uint32_t state = 0;
            std::memcpy(&state, static_cast<const char*>(states->data) + at, sizeof state);
            active = active || state == XDG_TOPLEVEL_STATE_ACTIVATED;
        }
        if (self.bar.SetActive(active)) self.BarChanged();
    }
    static void ToplevelClose(void* data, xdg_toplevel*) { Of(data).system.Close(); }
    static constexpr xdg_toplevel_listener kToplevelListener = [] {
        xdg_toplevel_listener listener{};
        listener.configure = &ToplevelConfigure;
        listener.close = &ToplevelClose;
        return listener;
    }();

    static void SurfaceConfigure(void* data, xdg_surface* shellSurface, std::uint32_t serial) {
        Window& self = Of(data);
        xdg_surface_ack_configure(shellSurface, serial);
        if (self.saidOwnBar != self.ownBar) {
            self.ownBar = self.saidOwnBar;
            self.scaleChosen = false;
        }
        if (self.system.life_ == WindowLife::Opening) {
            self.system.Move(WindowLife::Configured);
            self.system.events_.push_back(ExposeEvent{{self.Client()}});
        }
        self.commitAsked = true;
    }
    static constexpr xdg_surface_listener kShellSurfaceListener = {&SurfaceConfigure};
};

WaylandWindowSystem::WaylandWindowSystem()
    : signals_(std::make_unique<ClosingSignals>()),
      connection_(std::make_unique<Connection>(events_)),
      activationToken_(TakeActivationToken()) {
    Connection& connection = *connection_;
    wl_log_set_handler_client(&KeepLibraryMessage);
    connection.display = wl_display_connect(nullptr);
    if (connection.display == nullptr) {
        Move(WindowLife::Lost);
        throw DisplayUnavailable("cannot open the Wayland display " + DisplayName() + ": " +
                                 std::strerror(errno));
    }
    connection.registry = wl_display_get_registry(connection.display);
    wl_registry_add_listener(connection.registry, &Connection::kRegistryListener, &connection);
    // One round for the globals; a signal meanwhile ends the game without them. What the
    // outputs and the seat say of themselves comes before the window's first configure.
    Roundtrip();
    if (!IsOpen(life_)) return;
    if (connection.compositor == nullptr || connection.shm == nullptr ||
        connection.shell == nullptr) {
        Move(WindowLife::Lost);
        throw DisplayUnavailable("cannot open the window: the Wayland display " + DisplayName() +
                                 " has no wl_compositor 4, wl_shm or xdg_wm_base");
    }
    connection.pointer = std::make_unique<WaylandPointer>(connection.compositor, connection.shm);
    if (connection.seat != nullptr)
        wl_seat_add_listener(connection.seat, &Connection::kSeatListener, &connection);
}

WaylandWindowSystem::~WaylandWindowSystem() {
    window_.reset();
    connection_.reset();
}

void WaylandWindowSystem::Move(WindowLife to) {
    if (MayMove(life_, to)) life_ = to;
}

void WaylandWindowSystem::Close() {
    if (!IsOpen(life_)) return;
    Move(WindowLife::Closing);
    events_.push_back(CloseEvent{});
}

void WaylandWindowSystem::Roundtrip() {
    bool done = false;
    // Destroyed however the wait ends, a failure's exception included.
    const std::unique_ptr<wl_callback, void (*)(wl_callback*)> callback(
        wl_display_sync(connection_->display), &wl_callback_destroy);
    static constexpr wl_callback_listener kDone = {
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(callback.get(), &kDone, &done);
    while (!done && IsOpen(life_)) Pump(-1);
}

Millis WaylandWindowSystem::Now() { return Clock(); }

WindowCanvas& WaylandWindowSystem::OpenWindow(const WindowSettings& settings) {
    window_ = std::make_unique<Window>(*this, settings);
    Window& window = *window_;
    window.canvas.Resize(settings.ClientWidth, settings.ClientHeight);
    // Closed before it opened: the canvas is all the game will use.
    if (!IsOpen(life_)) return window.canvas;
    Connection& connection = *connection_;
    window.surface = wl_compositor_create_surface(connection.compositor);
    wl_surface_add_listener(window.surface, &Window::kSurfaceListener, &window);
    connection.pointer->Watch(window.surface, &window);
    if (connection.viewporter != nullptr)
        window.viewport = wp_viewporter_get_viewport(connection.viewporter, window.surface);
    if (connection.fractional != nullptr && window.viewport != nullptr) {
        window.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(
            connection.fractional, window.surface);
        wp_fractional_scale_v1_add_listener(window.fractional, &Window::kFractionalListener,
                                            &window);
    }
    window.shellSurface = xdg_wm_base_get_xdg_surface(connection.shell, window.surface);
    xdg_surface_add_listener(window.shellSurface, &Window::kShellSurfaceListener, &window);
    window.toplevel = xdg_surface_get_toplevel(window.shellSurface);
    xdg_toplevel_add_listener(window.toplevel, &Window::kToplevelListener, &window);
    xdg_toplevel_set_title(window.toplevel, settings.Caption.c_str());
    xdg_toplevel_set_app_id(window.toplevel, settings.ClassName.c_str());
    if (connection.decorations != nullptr) {
        window.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(
            connection.decorations, window.toplevel);
        zxdg_toplevel_decoration_v1_add_listener(window.decoration, &Window::kDecorationListener,
                                                 &window);
        zxdg_toplevel_decoration_v1_set_mode(window.decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
        window.ownBar = window.saidOwnBar = false;
    }
    window.Rescale();
    Move(WindowLife::Opening);
    return window.canvas;
}

void WaylandWindowSystem::ResizeClient(int width, int height) {
    Window& window = *window_;
    window.canvas.Resize(width, height);
    if (!window.surface) return;
    window.scaleChosen = false;
    window.Rescale();
    if (life_ == WindowLife::Configured || life_ == WindowLife::Shown)
        events_.push_back(ExposeEvent{{window.Client()}});
}

void WaylandWindowSystem::Show() {
    if (life_ != WindowLife::Opening) return;
    Window& window = *window_;
    // The first commit, without a buffer, asks for the first configure.
    wl_surface_commit(window.surface);
    if (connection_->activation != nullptr && !activationToken_.empty())
        xdg_activation_v1_activate(connection_->activation, activationToken_.c_str(),
                                   window.surface);
    if (wl_display_flush(connection_->display) < 0 && errno != EAGAIN) Fail();
    // While the compositor answers with the first configure, the bar is drawn for the first
    // buffer: its face is looked up meanwhile.
    if (window.ownBar) window.bar.Pixels();
}

void WaylandWindowSystem::Present(std::span<const TRect> rects) {
    Window& window = *window_;
    window.buffers.Changed(rects);
    for (const TRect& rect : rects) window.damage.Add(rect);
    if (life_ == WindowLife::Configured) painted_ = true;
    Settle();
}

// Acts on what the compositor said: a new scale, a frame to commit.
void WaylandWindowSystem::Settle() {
    if (!window_ || !IsOpen(life_)) return;
    Connection& connection = *connection_;
    Window& window = *window_;
    if (connection.outputsChanged) {
        std::erase_if(window.entered, [&](wl_output* output) {
            return std::none_of(connection.outputs.begin(), connection.outputs.end(),
                                [&](const auto& known) { return known->output == output; });
        });
        connection.outputsChanged = false;
    }
    window.Rescale();
    if (!window.Commit()) {
        const int error = errno;
        Move(WindowLife::Lost);
        throw DisplayUnavailable(std::string("cannot make the window's buffer: ") +
                                 std::strerror(error));
    }
}

// Returns the oldest event, or nothing once `deadline`, a time by Now(), has passed; without a
// deadline it waits until there is an event. Queued events win over a deadline already past. Each
// turn settles first, so the requests that makes are flushed by Pump before it sleeps.
std::optional<Event> WaylandWindowSystem::WaitEvent(std::optional<Millis> deadline) {
    for (;;) {
        Settle();
        connection_->keyboard->Repeat(Now());
        if (!events_.empty()) {
            std::optional<Event> event(std::move(events_.front()));
            events_.pop_front();
            return event;
        }
        const Millis now = Now();
        if (deadline && now >= *deadline) return std::nullopt;
        std::optional<Millis> wake = deadline;
        // Sleeps until the deadline or the next key repeat, whichever is sooner.
        if (const std::optional<Millis> repeat = connection_->keyboard->NextRepeat())
            wake = wake ? std::min(*wake, *repeat) : *repeat;
        // A time already past gives 0, which polls without waiting. Longer waits are cut to a
        // minute and the loop goes round again: a deadline 90 seconds off takes one wait of 60 and
        // one of 30.
        Pump(wake ? static_cast<int>(std::clamp<Millis>(*wake - now, 0, 60'000)) : -1);
    }
}

// Sends what is queued, waits up to `timeout` ms (-1: for ever) for the compositor or a signal,
// and handles all that came.
void WaylandWindowSystem::Pump(int timeout) {
    wl_display* display = connection_->display;
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) Fail();
    }
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {signals_->Fd(), POLLIN, 0}};
    if (wl_display_flush(display) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display);
            Fail();
        }
        fds[0].events |= POLLOUT;
    }
    if (poll(fds, 2, timeout) < 0) {
        wl_display_cancel_read(display);
        if (errno == EINTR) return;
        Fail();
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
        if (wl_display_read_events(display) < 0) Fail();
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) Fail();
    if ((fds[1].revents & POLLIN) && signals_->Take()) Close();
}

void WaylandWindowSystem::Fail() {
    wl_display* display = connection_->display;
    int error = wl_display_get_error(display);
    if (error == 0) error = errno;
    std::string what = std::strerror(error);
    const wl_interface* interface = nullptr;
    if (error == EPROTO && wl_display_get_protocol_error(display, &interface, nullptr) != 0 &&
        interface != nullptr)
        what += std::string(" (") + interface->name + ")";
    if (!LibraryMessage().empty()) what += ": " + LibraryMessage();
    Move(WindowLife::Lost);
    throw DisplayUnavailable("lost the Wayland display " + DisplayName() + ": " + what);
}

}  // namespace forms
