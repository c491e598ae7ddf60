// SPDX-License-Identifier: MIT
#include "forms/platform/sdl_window_system.hpp"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "forms/drawing/memory_canvas.hpp"
#include "forms/platform/sdl_keys.hpp"
#include "forms/platform/sdl_presenter.hpp"
#include "forms/platform/sdl_surface_presenter.hpp"
#include "forms/platform/sdl_x11_presenter.hpp"
#include "forms/platform/x11/x11_errors.hpp"

namespace forms {

namespace {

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

}  // namespace

struct SdlWindowSystem::Window {
    SDL_Window* window = nullptr;
    MemoryCanvas canvas;
    std::unique_ptr<SdlPresenter> presenter;
    bool shown = false;
    bool destroyed = false;

    ~Window() {
        presenter.reset();
        // SDL would first hide a window it holds for shown, and wait for the server to say it is
        // hidden; of a window that is gone already, nothing is ever said.
        if (window != nullptr && !destroyed) SDL_DestroyWindow(window);
    }

    TRect Client() const { return canvas.Buffer().Bounds(); }

    void Resize(int width, int height) {
        canvas.Resize(width, height);
        SDL_SetWindowSize(window, width * presenter->Scale(), height * presenter->Scale());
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
    IgnoreErrorsOfAGoneWindow();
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
    WatchWindowForErrors(0);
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
    window.presenter = OpenX11Presenter(window.window, settings);
    if (!window.presenter) window.presenter = std::make_unique<SdlSurfacePresenter>(window.window);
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
    window_->presenter->Present(window_->canvas.Buffer(), rects);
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
    window.presenter->AddExposed(event, window.Client(), exposed_);
    if (window.presenter->Destroyed(event)) {
        window.destroyed = true;
        ready_.push_back(CloseEvent{});
        return;
    }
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
                    // Puts the size back: it is fixed, and a desktop without a window manager
                    // lets anybody resize the window.
                    const TRect client = window.Client();
                    const int scale = window.presenter->Scale();
                    if (event.window.data1 != client.Right * scale ||
                        event.window.data2 != client.Bottom * scale) {
                        SDL_SetWindowSize(window.window, client.Right * scale,
                                          client.Bottom * scale);
                    }
                    break;
                }
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

}  // namespace forms
