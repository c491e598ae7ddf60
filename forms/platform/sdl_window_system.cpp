// SPDX-License-Identifier: MIT
#include "forms/platform/sdl_window_system.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "forms/drawing/memory_canvas.hpp"
#include "forms/platform/pixel_layout.hpp"
#include "forms/platform/sdl_keys.hpp"
#include "forms/platform/x11/desktop_scale.hpp"
#include "forms/platform/x11/window_placement.hpp"
#include "forms/platform/x11/x11_hints.hpp"
#include "forms/platform/x11/x11_presenter.hpp"

namespace forms {

namespace {

// Xlib's default handler ends the program on any error. Two kinds are no fault of the game's: SDL
// wakes its waiting event loop with an event sent to the window over a second connection, which
// can reach the server after the window is gone; and a window destroyed from outside fails every
// request sent to it until the game hears of the destruction. Every other error still goes to
// that handler.
XErrorHandler defaultErrorHandler = nullptr;
::Window gameWindow = 0;

int IgnoreErrorsOfAGoneWindow(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && gameWindow != 0 &&
        error->resourceid == gameWindow)
        return 0;
    return defaultErrorHandler != nullptr ? defaultErrorHandler(display, error) : 0;
}

// SDL turns TERM and INT into a close; the end of the session is one more way to be told to go.
void CloseOnHangUp(int) { kill(getpid(), SIGTERM); }

bool ShowsNothing(const char* driver) {
    const std::string name = driver != nullptr ? driver : "";
    return name == "offscreen" || name == "dummy";
}

std::string DisplayName() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

// Settings SDL reads when it starts, so that it starts quietly and alone.
void StartQuietly() {
    // Software drawing: the accelerated path starts slower, takes several times the memory and
    // keeps a core busy while nothing moves.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Wayland has a window system of its own; SDL's would load EGL and a GL driver for the window.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // Without a session bus libdbus would start one with dbus-launch; the game needs no bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

// SDL takes a DirectColor visual over the screen's TrueColor one where both are offered (16-bit
// servers offer both) and fills its colour map with a ramp that tints the picture; the TrueColor
// visual shows the pixels as they are.
void PreferTrueColor() { setenv("SDL_VIDEO_X11_NODIRECTCOLOR", "1", 0); }

TShiftState ShiftOf(Uint16 modifiers) {
    TShiftState shift = 0;
    if (modifiers & KMOD_SHIFT) shift |= ssShift;
    if (modifiers & KMOD_ALT) shift |= ssAlt;
    if (modifiers & KMOD_CTRL) shift |= ssCtrl;
    return shift;
}

void SetIcon(SDL_Window* window, const TIcon& icon) {
    std::vector<std::uint32_t> argb = IconToArgb(icon);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        argb.data(), TIcon::kSize, TIcon::kSize, 32, TIcon::kSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// Away from X11 (a driver that SDL_VIDEODRIVER chose) the canvas goes to SDL's window surface,
// one to one.
void PresentOnSurface(SDL_Window* window, const PixelBuffer& canvas, std::span<const TRect> rects) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr)
        throw DisplayUnavailable(std::string("no window surface: ") + SDL_GetError());
    const PixelLayout layout{surface->format->Rmask, surface->format->Gmask, surface->format->Bmask,
                             surface->format->BytesPerPixel};
    if (!IsSupported(layout))
        throw DisplayUnavailable("cannot show the window: its surface is not TrueColor");
    std::vector<SDL_Rect> shown;
    for (const TRect& rect : rects) {
        const TRect part =
            Intersection(rect, Intersection(canvas.Bounds(), {0, 0, surface->w, surface->h}));
        if (part.IsEmpty()) continue;
        std::byte* first = static_cast<std::byte*>(surface->pixels) +
                           static_cast<std::size_t>(part.Top) * surface->pitch +
                           static_cast<std::size_t>(part.Left) * layout.BytesPerPixel;
        CopyScaled(canvas, part, 1, layout, first, static_cast<std::size_t>(surface->pitch));
        shown.push_back({part.Left, part.Top, part.Right - part.Left, part.Bottom - part.Top});
    }
    SDL_UpdateWindowSurfaceRects(window, shown.data(), static_cast<int>(shown.size()));
}

}  // namespace

struct SdlWindowSystem::Window {
    SDL_Window* window = nullptr;
    MemoryCanvas canvas;
    // On X11 only.
    std::unique_ptr<X11Presenter> x11;
    ::Window xWindow = 0;
    int scale = 1;
    bool shown = false;
    bool destroyed = false;

    ~Window() {
        x11.reset();
        // SDL would first hide a window it holds for shown, and wait for the server to say it is
        // hidden; of a window that is gone already, nothing is ever said.
        if (window != nullptr && !destroyed) SDL_DestroyWindow(window);
    }

    TRect Client() const { return canvas.Buffer().Bounds(); }

    // The canvas pixels that cover a part of the window.
    TRect ToCanvas(int x, int y, int width, int height) const {
        return {x / scale, y / scale, (x + width + scale - 1) / scale,
                (y + height + scale - 1) / scale};
    }

    void Resize(int width, int height) {
        canvas.Resize(width, height);
        SDL_SetWindowSize(window, width * scale, height * scale);
    }
};

struct SdlWindowSystem::SdlEvent {
    SDL_Event event;
};

SdlWindowSystem::SdlWindowSystem() {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") == nullptr) {
        throw DisplayUnavailable("no display to open the window on: DISPLAY is not set");
    }
    StartQuietly();
    PreferTrueColor();
    if (defaultErrorHandler == nullptr)
        defaultErrorHandler = XSetErrorHandler(IgnoreErrorsOfAGoneWindow);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw DisplayUnavailable("cannot open the display " + DisplayName() + ": " +
                                 SDL_GetError());
    }
    // When no desktop answers, SDL goes on with a driver that shows nothing: the game would run
    // unseen.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && ShowsNothing(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        throw DisplayUnavailable("cannot open the display " + DisplayName());
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_StopTextInput();
    struct sigaction hangUp {};
    hangUp.sa_handler = CloseOnHangUp;
    sigemptyset(&hangUp.sa_mask);
    sigaction(SIGHUP, &hangUp, nullptr);
}

SdlWindowSystem::~SdlWindowSystem() {
    signal(SIGHUP, SIG_DFL);
    const bool destroyed = window_ && window_->destroyed;
    window_.reset();
    // Quitting would destroy the gone window all the same; the program ends anyway.
    if (!destroyed) SDL_Quit();
    // Errors about the window reach the handler until the connection is closed.
    gameWindow = 0;
}

Millis SdlWindowSystem::Now() { return static_cast<Millis>(SDL_GetTicks64()); }

WindowCanvas& SdlWindowSystem::OpenWindow(const WindowSettings& settings) {
    window_ = std::make_unique<Window>();
    Window& window = *window_;
    window.window =
        SDL_CreateWindow(settings.Caption.c_str(), settings.Left, settings.Top,
                         settings.ClientWidth, settings.ClientHeight, SDL_WINDOW_HIDDEN);
    if (window.window == nullptr) {
        throw DisplayUnavailable(std::string("cannot open the window: ") + SDL_GetError());
    }
    if (settings.Icon != nullptr) SetIcon(window.window, *settings.Icon);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool described = SDL_GetWindowWMInfo(window.window, &info);
    if (described && info.subsystem == SDL_SYSWM_X11) {
        Display* display = info.info.x11.display;
        window.xWindow = info.info.x11.window;
        gameWindow = window.xWindow;
        const TRect outer{
            settings.Left, settings.Top,
            settings.Left + settings.Frame.Left + settings.ClientWidth + settings.Frame.Right,
            settings.Top + settings.Frame.Top + settings.ClientHeight + settings.Frame.Bottom};
        const Placement place = PlaceWindow(ScaleFromResources(XResourceManagerString(display)),
                                            outer, WorkArea(display));
        window.scale = place.Scale;
        window.x11 = std::make_unique<X11Presenter>(display, window.xWindow, window.scale);
        AskForCloseBoxOnly(display, window.xWindow);
        SetClassName(display, window.xWindow, settings.ClassName);
        SetIconName(display, window.xWindow, settings.IconName);
        // What the server shows of the window before its first paint.
        XSetWindowBackground(display, window.xWindow,
                             window.x11->PixelOf(ColorToPixel(settings.Color)));
        if (place.Left != settings.Left || place.Top != settings.Top)
            SDL_SetWindowPosition(window.window, place.Left, place.Top);
    }
    window.Resize(settings.ClientWidth, settings.ClientHeight);
    return window.canvas;
}

void SdlWindowSystem::ResizeClient(int width, int height) {
    window_->Resize(width, height);
    if (window_->shown) exposed_.push_back(window_->Client());
}

void SdlWindowSystem::Show() {
    SDL_ShowWindow(window_->window);
    window_->shown = true;
}

void SdlWindowSystem::Present(std::span<const TRect> rects) {
    if (window_->destroyed) return;
    if (window_->x11)
        window_->x11->Present(window_->canvas.Buffer(), rects);
    else
        PresentOnSurface(window_->window, window_->canvas.Buffer(), rects);
}

std::optional<Event> SdlWindowSystem::WaitEvent(std::optional<Millis> deadline) {
    for (;;) {
        if (!exposed_.empty()) {
            ready_.push_back(ExposeEvent{std::move(exposed_)});
            exposed_.clear();
        }
        if (!ready_.empty()) {
            std::optional<Event> event(std::move(ready_.front()));
            ready_.pop_front();
            return event;
        }
        SdlEvent sdl;
        int got = 0;
        if (!deadline) {
            got = SDL_WaitEvent(&sdl.event);
            if (!got) return CloseEvent{};
        } else {
            const Millis left = *deadline - Now();
            got = left <= 0 ? SDL_PollEvent(&sdl.event)
                            : SDL_WaitEventTimeout(
                                  &sdl.event, static_cast<int>(std::min<Millis>(left, INT_MAX)));
        }
        if (!got) {
            if (Now() >= *deadline) return std::nullopt;
            continue;
        }
        // Take all that has arrived, so that one burst of exposes becomes one paint.
        do {
            Collect(sdl);
        } while (SDL_PollEvent(&sdl.event));
    }
}

void SdlWindowSystem::Collect(const SdlEvent& sdl) {
    const SDL_Event& event = sdl.event;
    Window& window = *window_;
    switch (event.type) {
        case SDL_QUIT:
            ready_.push_back(CloseEvent{});
            break;
        case SDL_KEYDOWN:
            ready_.push_back(
                KeyDownEvent{VirtualKeyOf(event.key.keysym.scancode, event.key.keysym.sym,
                                          (event.key.keysym.mod & KMOD_NUM) != 0),
                             ShiftOf(event.key.keysym.mod)});
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    ready_.push_back(CloseEvent{});
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    // The size is fixed: a desktop without a window manager lets anybody resize
                    // the window, so it is put back.
                    const TRect client = window.Client();
                    if (event.window.data1 != client.Right * window.scale ||
                        event.window.data2 != client.Bottom * window.scale) {
                        SDL_SetWindowSize(window.window, client.Right * window.scale,
                                          client.Bottom * window.scale);
                    }
                    // A new surface starts empty: all of it is to be painted.
                    if (!window.x11) exposed_.push_back(client);
                    break;
                }
                case SDL_WINDOWEVENT_EXPOSED:
                    // X11 says which parts; elsewhere all of the window is to be painted again.
                    if (!window.x11) exposed_.push_back(window.Client());
                    break;
                default:
                    break;
            }
            break;
        case SDL_SYSWMEVENT: {
            const SDL_SysWMmsg* message = event.syswm.msg;
            if (message->subsystem != SDL_SYSWM_X11) break;
            const XEvent& x = message->msg.x11.event;
            if (x.type == Expose && x.xexpose.window == window.xWindow) {
                exposed_.push_back(
                    window.ToCanvas(x.xexpose.x, x.xexpose.y, x.xexpose.width, x.xexpose.height));
            } else if (x.type == DestroyNotify && x.xdestroywindow.window == window.xWindow) {
                window.destroyed = true;
                ready_.push_back(CloseEvent{});
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace forms
