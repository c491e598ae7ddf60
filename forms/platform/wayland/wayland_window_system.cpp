// SPDX-License-Identifier: MIT
#include "forms/platform/wayland/wayland_window_system.hpp"

#include <fcntl.h>
#include <libdecor.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/core/color.hpp"
#include "forms/drawing/memory_canvas.hpp"
#include "forms/platform/wayland/protocols/fractional-scale-v1-client-protocol.h"
#include "forms/platform/wayland/protocols/viewporter-client-protocol.h"
#include "forms/platform/wayland/shm_buffers.hpp"
#include "forms/platform/wayland/surface_scale.hpp"
#include "forms/platform/wayland/wayland_keyboard.hpp"

namespace forms {

namespace {

// TERM, INT and HUP are written here and read by the loop, which takes them for a close.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where little more than write is allowed, so it only leaves a byte that
// makes the pipe readable; Pump turns it into a CloseEvent. The pipe does not block, so a full one
// drops the byte, and those already in it wake the loop just the same.
void CloseOnSignal(int) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

constexpr int kClosingSignals[] = {SIGTERM, SIGINT, SIGHUP};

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

// One wl_output global. `name` is the registry's number for it, by which GlobalRemove finds it
// again; `scale` stays 1 until the compositor says otherwise.
struct Output {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    int scale = 1;
};

// The display connection and the globals bound from it, which outlive the window. Pointers stay
// null for what the compositor does not offer, and the destructor copes with any of them being
// null, as when the constructor of WaylandWindowSystem throws halfway.
struct WaylandWindowSystem::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractional = nullptr;
    // Held by pointer because each Output's address is its listener's data and must not move when
    // the vector grows.
    std::vector<std::unique_ptr<Output>> outputs;
    libdecor* decor = nullptr;
    // Filled by DecorError inside a C callback, through which nothing should be thrown; Settle and
    // OpenWindow throw it later.
    std::string decorError;
    std::unique_ptr<WaylandKeyboard> keyboard;
    // The window's outputs change when one goes.
    bool outputsChanged = false;

    explicit Connection(std::deque<Event>& events)
        : keyboard(std::make_unique<WaylandKeyboard>(events, &Clock)) {}

    // Objects go before what they were made from, and the display last, since destroying a proxy
    // may still send a request over it. Current() is cleared first, so that an error libdecor
    // reports on its way out is not written here.
    ~Connection() {
        if (Current() == this) Current() = nullptr;
        keyboard.reset();
        if (decor != nullptr) libdecor_unref(decor);
        for (const auto& output : outputs) wl_output_destroy(output->output);
        if (fractional != nullptr) wp_fractional_scale_manager_v1_destroy(fractional);
        if (viewporter != nullptr) wp_viewporter_destroy(viewporter);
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
    static void OutputDone(void*, wl_output*) {}
    // Arrives during the second round trip and again whenever the user changes the output's scale;
    // the next Settle picks it up through Offer.
    static void OutputScale(void* data, wl_output*, std::int32_t scale) {
        static_cast<Output*>(data)->scale = std::max(1, scale);
    }
    static void OutputName(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kOutputListener = {
        &OutputGeometry, &OutputMode, &OutputDone, &OutputScale, &OutputName, &OutputName};

    // May be sent more than once as devices come and go; Listen ignores the calls after the first.
    static void SeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
        if (capabilities & WL_SEAT_CAPABILITY_KEYBOARD)
            static_cast<Connection*>(data)->keyboard->Listen(seat);
    }
    static void SeatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener kSeatListener = {&SeatCapabilities, &SeatName};

    // Called once for each global, at the start and whenever one appears later, such as a monitor
    // plugged in. What is not recognised, or is too old to use, is passed over.
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        Connection& self = *static_cast<Connection*>(data);
        // Made a string so that == compares the text and not the two pointers.
        const std::string kind = interface;
        // Version 4 is the first with wl_surface.damage_buffer, which Commit relies on; without it
        // the constructor reports the compositor as lacking.
        if (kind == wl_compositor_interface.name && version >= 4) {
            self.compositor =
                Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
        } else if (kind == wl_shm_interface.name) {
            self.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
        } else if (kind == wl_seat_interface.name && self.seat == nullptr) {
            self.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
            wl_seat_add_listener(self.seat, &kSeatListener, &self);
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
        }
    }
    // The window's `entered` list may still hold the destroyed proxy's address. outputsChanged has
    // Settle remove it, by comparing addresses only, before the scale is chosen again.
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

    // libdecor's error callback has no user data: there is one connection, and it is here.
    static Connection*& Current() {
        static Connection* current = nullptr;
        return current;
    }
    static void DecorError(libdecor*, libdecor_error, const char* message) {
        if (Current() != nullptr) Current()->decorError = message;
    }
};

// The window with its surface, its decoration and what is still to be shown. Callbacks record what
// the compositor said in the flags here, and Settle acts on them afterwards through Rescale and
// Commit. Its address is the data of every listener, so it must stay where it is while they exist.
struct WaylandWindowSystem::Window {
    Connection& connection;
    std::deque<Event>& events;
    WindowSettings settings;
    MemoryCanvas canvas;
    ShmBuffers buffers;
    wl_surface* surface = nullptr;
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractional = nullptr;
    libdecor_frame* frame = nullptr;
    // Not null from a commit with a new picture until the compositor asks for the next frame;
    // Commit draws nothing in between.
    wl_callback* frameCallback = nullptr;
    // The outputs the surface is on, as borrowed pointers: Connection owns and destroys them.
    std::vector<wl_output*> entered;
    std::optional<int> preferred120;
    SurfaceScale scale;
    bool scaleChosen = false;
    // Changed canvas parts the compositor has not been given yet.
    Damage damage;
    bool configured = false;
    // The first configure's paint has not been shown yet: until it is, nothing is.
    bool awaitingPaint = true;
    // Whether the surface has ever been given a buffer; before that a commit for the title bar
    // alone is not made.
    bool attached = false;
    // The scale is chosen but not yet sent: it waits for the first buffer made for it, so that
    // both take effect in one commit.
    bool scaleToSet = false;
    // A new buffer is new everywhere, the sliver beyond the picture included.
    bool wholeBuffer = false;
    bool commitAsked = false;
    bool closed = false;

    Window(Connection& connection, std::deque<Event>& events, const WindowSettings& settings)
        : connection(connection), events(events), settings(settings), buffers(connection.shm) {}

    // The decoration gives the surface its role and the viewport and fractional scale hang on it,
    // so they go before the surface does. The buffers are a member and go after this body.
    ~Window() {
        if (frameCallback != nullptr) wl_callback_destroy(frameCallback);
        if (frame != nullptr) libdecor_frame_unref(frame);
        if (fractional != nullptr) wp_fractional_scale_v1_destroy(fractional);
        if (viewport != nullptr) wp_viewport_destroy(viewport);
        if (surface != nullptr) wl_surface_destroy(surface);
    }

    TRect Client() const { return canvas.Buffer().Bounds(); }

    // Gathers what ChooseScale needs from the window and the outputs. A window across outputs of
    // scale 1 and 2 offers 2, so that the picture is sharp on the finer one.
    ScaleOffer Offer() const {
        ScaleOffer offer;
        offer.HasViewporter = viewport != nullptr;
        offer.Preferred120 = preferred120;
        // Before the window is on any output, the largest scale of all is the likeliest.
        int scale = entered.empty() ? connection.LargestScale() : 1;
        // An entered output that is no longer known matches nothing and leaves the scale alone.
        for (wl_output* output : entered) {
            for (const auto& known : connection.outputs)
                if (known->output == output) scale = std::max(scale, known->scale);
        }
        offer.OutputScale = scale;
        return offer;
    }

    // Takes the scale the compositor's offer comes to now; a new one needs new buffers, the
    // whole picture in them, and, where the logical size changes, a frame of that size.
    void Rescale() {
        const SurfaceScale chosen = ChooseScale({canvas.Width(), canvas.Height()}, Offer());
        // Settle calls this on every turn of the loop, so an unchanged choice must cost nothing.
        // scaleChosen lets the first call through even if the choice equals the default values.
        if (chosen == scale && scaleChosen) return;
        const bool resized = !(chosen.Logical == scale.Logical);
        scale = chosen;
        scaleChosen = true;
        buffers.Resize(scale.Buffer.Width, scale.Buffer.Height, Client(), scale.Draw,
                       ColorToPixel(settings.Color));
        // Parts gathered so far may be in the coordinates of a canvas of another size, and the
        // whole client area covers them anyway.
        damage.Clear();
        damage.Add(Client());
        scaleToSet = true;
        wholeBuffer = true;
        if (frame != nullptr) {
            // Equal smallest and largest sizes fix the window at its logical size, so that it
            // cannot be dragged larger or smaller.
            libdecor_frame_set_min_content_size(frame, scale.Logical.Width, scale.Logical.Height);
            libdecor_frame_set_max_content_size(frame, scale.Logical.Width, scale.Logical.Height);
            // Only after the first configure may a frame be committed without one to answer;
            // before that, Configure itself commits the size chosen here.
            if (resized && configured) CommitFrame(nullptr);
        }
    }

    // Tells libdecor the content size. `configuration` is the one being answered, or null when the
    // window changes its size of its own accord.
    void CommitFrame(libdecor_configuration* configuration) {
        libdecor_state* state = libdecor_state_new(scale.Logical.Width, scale.Logical.Height);
        libdecor_frame_commit(frame, state, configuration);
        libdecor_state_free(state);
    }

    // Shows what changed, if the compositor has asked for a frame since the last; false when no
    // buffer could be made.
    bool Commit() {
        if (!configured || awaitingPaint) return true;
        bool ok = true;
        // A pending frame callback or an empty damage list means no drawing. The damage is kept
        // when no buffer is free, and a later turn, woken by the compositor releasing one, tries
        // again.
        wl_buffer* buffer = frameCallback == nullptr && !damage.Rects().empty()
                                ? buffers.Draw(canvas.Buffer(), ok)
                                : nullptr;
        if (buffer == nullptr) {
            // The compositor keeps the picture it has; the frame's own change is shown.
            if (commitAsked && attached) wl_surface_commit(surface);
            commitAsked = false;
            return ok;
        }
        if (scaleToSet) {
            // These settings are pending surface state and take effect with the commit below,
            // together with the buffer they belong to.
            wl_surface_set_buffer_scale(surface, scale.BufferScale);
            if (viewport != nullptr) {
                if (scale.Viewport)
                    wp_viewport_set_destination(viewport, scale.Logical.Width,
                                                scale.Logical.Height);
                else
                    wp_viewport_set_destination(viewport, -1, -1);
            }
            scaleToSet = false;
        }
        wl_surface_attach(surface, buffer, 0, 0);
        const int n = scale.Draw;
        // For a 640 x 480 canvas at a preferred scale of 180/120, ChooseScale draws at 2 and takes
        // 854 x 640 logical pixels, a buffer of 1281 x 960. The picture is 1280 wide, so the
        // canvas's damage would never cover the last column.
        if (wholeBuffer) {
            wl_surface_damage_buffer(surface, 0, 0, scale.Buffer.Width, scale.Buffer.Height);
        } else {
            for (const TRect& rect : damage.Rects()) {
                // Buffer damage is in device pixels: at a draw scale of 2, the part from (10, 20)
                // to (30, 25) is given as x 20, y 40, width 40, height 10.
                wl_surface_damage_buffer(surface, rect.Left * n, rect.Top * n,
                                         (rect.Right - rect.Left) * n,
                                         (rect.Bottom - rect.Top) * n);
            }
        }
        wholeBuffer = false;
        damage.Clear();
        // Asked for before the commit because the request belongs to the commit that follows it;
        // made afterwards, it would wait for the next one.
        frameCallback = wl_surface_frame(surface);
        wl_callback_add_listener(frameCallback, &kFrameListener, this);
        wl_surface_commit(surface);
        attached = true;
        commitAsked = false;
        return true;
    }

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

    // Stays empty until the first event, and until then ChooseScale goes by the outputs' integer
    // scale.
    static void PreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale120) {
        Of(data).preferred120 = static_cast<int>(scale120);
    }
    static constexpr wp_fractional_scale_v1_listener kFractionalListener = {&PreferredScale};

    // The size is the window's own whatever the compositor suggests (maximized, tiled).
    static void Configure(libdecor_frame*, libdecor_configuration* configuration, void* data) {
        Window& self = Of(data);
        self.CommitFrame(configuration);
        if (!self.configured) self.events.push_back(ExposeEvent{{self.Client()}});
        self.configured = true;
        self.commitAsked = true;
    }
    // `closed` is shared with the signal path in Pump, so a window gets one CloseEvent however
    // often and by whichever way it is asked to close.
    static void Close(libdecor_frame*, void* data) {
        Window& self = Of(data);
        if (!self.closed) self.events.push_back(CloseEvent{});
        self.closed = true;
    }
    // The title bar drew itself again: a commit shows it, the client area stays as it is.
    static void CommitAsked(libdecor_frame*, void* data) { Of(data).commitAsked = true; }
    static void DismissPopup(libdecor_frame*, const char*, void*) {}
    // libdecor takes its interfaces by pointer, with reserved members to come.
    static libdecor_frame_interface* FrameInterface() {
        static libdecor_frame_interface interface = [] {
            libdecor_frame_interface made{};
            made.configure = &Configure;
            made.close = &Close;
            made.commit = &CommitAsked;
            made.dismiss_popup = &DismissPopup;
            return made;
        }();
        return &interface;
    }
};

// Connects, collects the globals, starts libdecor and then sets up the signals. A throw on the way
// destroys connection_, which releases what was made so far. The handlers come last, when the pipe
// they write to is there.
WaylandWindowSystem::WaylandWindowSystem() : connection_(std::make_unique<Connection>(events_)) {
    Connection& connection = *connection_;
    connection.display = wl_display_connect(nullptr);
    if (connection.display == nullptr) {
        throw DisplayUnavailable("cannot open the Wayland display " + DisplayName() + ": " +
                                 std::strerror(errno));
    }
    connection.registry = wl_display_get_registry(connection.display);
    wl_registry_add_listener(connection.registry, &Connection::kRegistryListener, &connection);
    // One round for the globals, one for what the outputs and the seat say of themselves.
    for (int round = 0; round < 2; ++round) {
        if (wl_display_roundtrip(connection.display) < 0) Fail();
    }
    if (connection.compositor == nullptr || connection.shm == nullptr) {
        throw DisplayUnavailable("cannot open the window: the Wayland display " + DisplayName() +
                                 " has no wl_compositor 4 or no wl_shm");
    }
    static libdecor_interface decorInterface = [] {
        libdecor_interface made{};
        made.error = &Connection::DecorError;
        return made;
    }();
    // Set before libdecor_new, so that an error reported while it starts already has a place to
    // go.
    Connection::Current() = &connection;
    connection.decor = libdecor_new(connection.display, &decorInterface);
    if (connection.decor == nullptr)
        throw DisplayUnavailable("cannot open the window: libdecor does not start");
    // Neither end blocks: the handler must not hang on a full pipe, and Pump reads until the pipe
    // is empty. O_CLOEXEC keeps both ends out of programs started from here.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw DisplayUnavailable(std::string("cannot wait for signals: ") + std::strerror(errno));
    struct sigaction closing {};
    closing.sa_handler = CloseOnSignal;
    sigemptyset(&closing.sa_mask);
    // Restarts ordinary system calls the signal interrupts. poll is not among them on Linux and
    // returns EINTR, which Pump handles.
    closing.sa_flags = SA_RESTART;
    for (int number : kClosingSignals) sigaction(number, &closing, nullptr);
}

// The default handling comes back before the pipe is closed, or a late signal would write to a
// closed descriptor or to one since reused. The window goes before the connection, which it refers
// to.
WaylandWindowSystem::~WaylandWindowSystem() {
    for (int number : kClosingSignals) signal(number, SIG_DFL);
    if (signalPipe[0] >= 0) {
        close(signalPipe[0]);
        close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    window_.reset();
    connection_.reset();
}

Millis WaylandWindowSystem::Now() { return Clock(); }

// Makes the surface and its decoration but shows nothing; Show maps the frame. The canvas returned
// belongs to the window and lives as long as it does.
WindowCanvas& WaylandWindowSystem::OpenWindow(const WindowSettings& settings) {
    Connection& connection = *connection_;
    window_ = std::make_unique<Window>(connection, events_, settings);
    Window& window = *window_;
    window.canvas.Resize(settings.ClientWidth, settings.ClientHeight);
    window.surface = wl_compositor_create_surface(connection.compositor);
    wl_surface_add_listener(window.surface, &Window::kSurfaceListener, &window);
    if (connection.viewporter != nullptr)
        window.viewport = wp_viewporter_get_viewport(connection.viewporter, window.surface);
    // A fractional scale can only be applied through a viewport, so it is not asked for without
    // one.
    if (connection.fractional != nullptr && window.viewport != nullptr) {
        window.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(
            connection.fractional, window.surface);
        wp_fractional_scale_v1_add_listener(window.fractional, &Window::kFractionalListener,
                                            &window);
    }
    window.frame =
        libdecor_decorate(connection.decor, window.surface, Window::FrameInterface(), &window);
    if (window.frame == nullptr) {
        throw DisplayUnavailable("cannot open the window: " +
                                 (connection.decorError.empty()
                                      ? std::string("libdecor has no frame")
                                      : connection.decorError));
    }
    libdecor_frame_set_title(window.frame, settings.Caption.c_str());
    libdecor_frame_set_app_id(window.frame, settings.ClassName.c_str());
    libdecor_frame_unset_capabilities(
        window.frame,
        static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN |
                                           LIBDECOR_ACTION_MINIMIZE));
    // Settles the logical size before the frame is mapped, because the first configure is answered
    // with it.
    window.Rescale();
    return window.canvas;
}

// The canvas is resized first, since Rescale works from its size. Before the first configure no
// ExposeEvent is needed here: that configure queues one for the size the canvas has by then.
void WaylandWindowSystem::ResizeClient(int width, int height) {
    Window& window = *window_;
    window.canvas.Resize(width, height);
    window.Rescale();
    if (window.configured) events_.push_back(ExposeEvent{{window.Client()}});
}

void WaylandWindowSystem::Show() {
    libdecor_frame_map(window_->frame);
    // EAGAIN only means the socket is full; the requests stay queued and Pump sends them when it
    // can.
    if (wl_display_flush(connection_->display) < 0 && errno != EAGAIN) Fail();
}

// The parts are noted twice: in the buffers, each of which may lag behind by a different amount,
// and in `damage`, which is what the compositor has yet to be told. Either record lasts until a
// buffer can be drawn, so calling this faster than frames are shown loses nothing.
void WaylandWindowSystem::Present(std::span<const TRect> rects) {
    Window& window = *window_;
    window.buffers.Changed(rects);
    for (const TRect& rect : rects) window.damage.Add(rect);
    // A paint from before the first configure does not count; the one its ExposeEvent asks for
    // does.
    if (window.configured) window.awaitingPaint = false;
    Settle();
}

// Acts on what the compositor said: a new scale, a frame to commit, a failure.
void WaylandWindowSystem::Settle() {
    Connection& connection = *connection_;
    if (!connection.decorError.empty())
        throw DisplayUnavailable("the window failed: " + connection.decorError);
    if (!window_) return;
    Window& window = *window_;
    // Must come before Rescale, which would otherwise find `entered` filled with a vanished output
    // and not fall back to the largest known scale.
    if (connection.outputsChanged) {
        std::erase_if(window.entered, [&](wl_output* output) {
            return std::none_of(connection.outputs.begin(), connection.outputs.end(),
                                [&](const auto& known) { return known->output == output; });
        });
        connection.outputsChanged = false;
    }
    window.Rescale();
    if (!window.Commit())
        throw DisplayUnavailable(std::string("cannot make the window's buffer: ") +
                                 std::strerror(errno));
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
    // prepare_read refuses while events are still queued, so those are dispatched first. Once it
    // succeeds, each way out must read the events or cancel the read.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) Fail();
    }
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    if (wl_display_flush(display) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display);
            Fail();
        }
        // The socket is full: also wake when it takes data again, so that the next call can flush
        // the rest.
        fds[0].events |= POLLOUT;
    }
    if (poll(fds, 2, timeout) < 0) {
        wl_display_cancel_read(display);
        // A signal came during the wait. Its byte is in the pipe, so the next poll returns at once
        // and the close is handled there.
        if (errno == EINTR) return;
        Fail();
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
        // Only moves what the socket holds into the queue; the callbacks run in the dispatch
        // below. A hang-up is read as well, because the failed read is what reports the lost
        // connection.
        if (wl_display_read_events(display) < 0) Fail();
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) Fail();
    if (fds[1].revents & POLLIN) {
        char drained[16];
        // Empties the pipe, or poll would keep returning at once. Several signals together thus
        // make one close.
        while (read(signalPipe[0], drained, sizeof drained) > 0) {
        }
        if (window_ && !window_->closed) events_.push_back(CloseEvent{});
        if (window_) window_->closed = true;
    }
}

// Always throws. The display's own error is asked for first, as it holds the cause of a broken
// connection even when errno has moved on; for a protocol error the interface concerned is added
// where libwayland knows it.
void WaylandWindowSystem::Fail() {
    wl_display* display = connection_->display;
    int error = wl_display_get_error(display);
    if (error == 0) error = errno;
    std::string what = std::strerror(error);
    const wl_interface* interface = nullptr;
    if (error == EPROTO && wl_display_get_protocol_error(display, &interface, nullptr) != 0 &&
        interface != nullptr)
        what += std::string(" (") + interface->name + ")";
    throw DisplayUnavailable("lost the Wayland display " + DisplayName() + ": " + what);
}

}  // namespace forms
