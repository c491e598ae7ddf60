// SPDX-License-Identifier: MIT
#include "sdl_window_system.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "sdl_keys.hpp"

namespace forms {

namespace {

// The canvas over the window's surface. A surface that is not 0x00RRGGBB words is fed from a
// shadow surface of that kind, so drawing always sees the same 32-bit buffer.
class SurfaceCanvas final : public RasterCanvas {
  public:
    ~SurfaceCanvas() override { Detach(); }

    // Binds to the window's current surface. SDL replaces the surface after a resize, and the new
    // one may well come at the old address, so the binding is always made afresh.
    void Attach(SDL_Window* window) {
        Detach();
        window_ = window;
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr)
            throw DisplayUnavailable(std::string("no window surface: ") + SDL_GetError());
        if (surface->format->format != SDL_PIXELFORMAT_RGB888) {
            shadow_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32,
                                                     SDL_PIXELFORMAT_RGB888);
            surface = shadow_;
        }
        Bind({static_cast<std::uint32_t*>(surface->pixels), surface->w, surface->h,
              surface->pitch / 4});
    }

    void Show(std::span<const TRect> rects) {
        std::vector<SDL_Rect> sdlRects;
        sdlRects.reserve(rects.size());
        for (const TRect& rect : rects) {
            SDL_Rect sdlRect{rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top};
            if (shadow_ != nullptr) {
                SDL_Rect target = sdlRect;
                SDL_BlitSurface(shadow_, &sdlRect, SDL_GetWindowSurface(window_), &target);
            }
            sdlRects.push_back(sdlRect);
        }
        SDL_UpdateWindowSurfaceRects(window_, sdlRects.data(), static_cast<int>(sdlRects.size()));
    }

  private:
    void Detach() {
        if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
        shadow_ = nullptr;
    }

    SDL_Window* window_ = nullptr;
    SDL_Surface* shadow_ = nullptr;
};

// What the toolkit's fixed single border offers: moving and closing, no minimize or maximize.
void AskForCloseBoxOnly(const SDL_SysWMinfo& info) {
    struct MotifHints {
        unsigned long flags;
        unsigned long functions;
        unsigned long decorations;
        long inputMode;
        unsigned long status;
    };
    constexpr unsigned long kFunctions = 1, kDecorations = 2;
    constexpr unsigned long kFunctionMove = 4, kFunctionClose = 32;
    constexpr unsigned long kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16;
    MotifHints hints{kFunctions | kDecorations, kFunctionMove | kFunctionClose,
                     kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    Display* display = info.info.x11.display;
    const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, info.info.x11.window, atom, atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
}

void SetClassName(const SDL_SysWMinfo& info, const std::string& className) {
    std::string name = className;
    XClassHint hint{name.data(), name.data()};
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
}

void SetIcon(SDL_Window* window, const TIcon& icon) {
    std::vector<std::uint32_t> argb = IconToArgb(icon);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        argb.data(), TIcon::kSize, TIcon::kSize, 32, TIcon::kSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// SDL wakes its waiting event loop with an event sent to the window over a second connection; at
// exit that event can reach the server after the window is gone. Xlib's default handler would end
// the program for it with exit code 1; every other error still goes to that handler.
XErrorHandler defaultErrorHandler = nullptr;

int IgnoreWakeUpsOfAGoneWindow(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return defaultErrorHandler != nullptr ? defaultErrorHandler(display, error) : 0;
}

bool ShowsNothing(const char* driver) {
    const std::string name = driver != nullptr ? driver : "";
    return name == "offscreen" || name == "dummy";
}

std::string DisplayName() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(variable)) return value;
    }
    return "";
}

TShiftState ShiftOf(Uint16 modifiers) {
    TShiftState shift = 0;
    if (modifiers & KMOD_SHIFT) shift |= ssShift;
    if (modifiers & KMOD_ALT) shift |= ssAlt;
    if (modifiers & KMOD_CTRL) shift |= ssCtrl;
    return shift;
}

}  // namespace

struct SdlWindowSystem::Window {
    SDL_Window* window = nullptr;
    SurfaceCanvas canvas;
    bool x11 = false;
    ::Window xWindow = 0;
    bool shown = false;

    ~Window() {
        if (window != nullptr) SDL_DestroyWindow(window);
    }

    TRect Client() const {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window, &width, &height);
        return {0, 0, width, height};
    }
};

struct SdlWindowSystem::SdlEvent {
    SDL_Event event;
};

SdlWindowSystem::SdlWindowSystem() {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        throw DisplayUnavailable("no display to open the window on: DISPLAY is not set");
    }
    // Software drawing: the accelerated path starts slower, takes several times the memory and
    // keeps a core busy while nothing moves.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (defaultErrorHandler == nullptr)
        defaultErrorHandler = XSetErrorHandler(IgnoreWakeUpsOfAGoneWindow);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw DisplayUnavailable(std::string("cannot open the display: ") + SDL_GetError());
    }
    // When no desktop answers, SDL goes on with a driver that shows nothing: the game would run
    // unseen.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && ShowsNothing(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        throw DisplayUnavailable(std::string("cannot open the display ") + DisplayName());
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_StopTextInput();
}

SdlWindowSystem::~SdlWindowSystem() {
    window_.reset();
    SDL_Quit();
}

Millis SdlWindowSystem::Now() { return static_cast<Millis>(SDL_GetTicks64()); }

RasterCanvas& SdlWindowSystem::OpenWindow(const WindowSettings& settings) {
    window_ = std::make_unique<Window>();
    window_->window =
        SDL_CreateWindow(settings.Caption.c_str(), settings.Left, settings.Top,
                         settings.ClientWidth, settings.ClientHeight, SDL_WINDOW_HIDDEN);
    if (window_->window == nullptr) {
        throw DisplayUnavailable(std::string("cannot open the window: ") + SDL_GetError());
    }
    if (settings.Icon != nullptr) SetIcon(window_->window, *settings.Icon);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_->window, &info) && info.subsystem == SDL_SYSWM_X11) {
        window_->x11 = true;
        window_->xWindow = info.info.x11.window;
        AskForCloseBoxOnly(info);
        SetClassName(info, settings.ClassName);
    }
    window_->canvas.Attach(window_->window);
    return window_->canvas;
}

void SdlWindowSystem::ResizeClient(int width, int height) {
    SDL_SetWindowSize(window_->window, width, height);
    window_->canvas.Attach(window_->window);
    if (window_->shown) exposed_.push_back(window_->Client());
}

void SdlWindowSystem::Show() {
    SDL_ShowWindow(window_->window);
    window_->shown = true;
}

void SdlWindowSystem::Present(std::span<const TRect> rects) { window_->canvas.Show(rects); }

std::optional<Event> SdlWindowSystem::WaitEvent(std::optional<Millis> deadline) {
    for (;;) {
        if (!exposed_.empty()) {
            ready_.push_back(ExposeEvent{std::move(exposed_)});
            exposed_.clear();
        }
        if (!ready_.empty()) {
            Event event = std::move(ready_.front());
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
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // A new surface starts empty: all of it is to be painted.
                    window_->canvas.Attach(window_->window);
                    exposed_.push_back(window_->Client());
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    // X11 says which parts; elsewhere all of the window is to be painted again.
                    if (!window_->x11) exposed_.push_back(window_->Client());
                    break;
                default:
                    break;
            }
            break;
        case SDL_SYSWMEVENT: {
            const SDL_SysWMmsg* message = event.syswm.msg;
            if (message->subsystem != SDL_SYSWM_X11) break;
            const XEvent& x = message->msg.x11.event;
            if (x.type == Expose && x.xexpose.window == window_->xWindow) {
                exposed_.push_back({x.xexpose.x, x.xexpose.y, x.xexpose.x + x.xexpose.width,
                                    x.xexpose.y + x.xexpose.height});
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace forms
