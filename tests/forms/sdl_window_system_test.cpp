// SPDX-License-Identifier: MIT
// The SDL window system on SDL's offscreen driver, as the message loop meets it: the window opens
// hidden with its caption and client size, shows what was presented, and hands over SDL's events
// as the toolkit's, events put in SDL's queue standing in for the desktop's.
#include "forms/platform/sdl_window_system.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <variant>
#include <vector>

#include "forms/toolkit/virtual_keys.hpp"
#include "tests/forms/sdl_offscreen.hpp"

namespace forms {
namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 32;

class SdlWindowSystemTest : public OffscreenTest {
  protected:
    void SetUp() override {
        WindowSettings settings;
        settings.Caption = "Vorta";
        settings.ClientWidth = kWidth;
        settings.ClientHeight = kHeight;
        canvas_ = &system_.OpenWindow(settings);
    }

    // SDL2 lists no windows; the one window is the one with the caption.
    static SDL_Window* TheWindow() {
        for (Uint32 id = 1; id < 16; ++id) {
            SDL_Window* window = SDL_GetWindowFromID(id);
            if (window != nullptr && std::string(SDL_GetWindowTitle(window)) == "Vorta") {
                return window;
            }
        }
        return nullptr;
    }

    // The events that have come so far: a deadline already past only takes what is there.
    std::vector<Event> EventsSoFar() {
        std::vector<Event> events;
        while (const std::optional<Event> event = system_.WaitEvent(system_.Now() - 1)) {
            events.push_back(*event);
        }
        return events;
    }

    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    static void PushWindowEvent(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        event.window.windowID = SDL_GetWindowID(TheWindow());
        Push(event);
    }

    static void PushKey(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym = {scancode, keycode, modifiers, 0};
        Push(event);
    }

    SdlWindowSystem system_;
    WindowCanvas* canvas_ = nullptr;
};

// Whether the events are exposes only, and together ask for all of the window.
bool ExposesAll(const std::vector<Event>& events) {
    bool all = false;
    for (const Event& event : events) {
        const auto* expose = std::get_if<ExposeEvent>(&event);
        if (expose == nullptr) return false;
        for (const TRect& rect : expose->Rects) all = all || rect == TRect{0, 0, kWidth, kHeight};
    }
    return all;
}

TEST_F(SdlWindowSystemTest, OpensItsWindowHiddenWithItsCaptionAndClientSizeUntilShown) {
    SDL_Window* window = TheWindow();
    ASSERT_NE(window, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
    system_.Show();
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
    // Being shown is none of the toolkit's events.
    EXPECT_TRUE(EventsSoFar().empty());
}

TEST_F(SdlWindowSystemTest, PresentPutsWhatWasDrawnOnTheWindow) {
    system_.Show();
    canvas_->Unclip();
    const TRect drawn[] = {{4, 6, 20, 16}};
    canvas_->Fill(drawn, RGB(200, 40, 10));
    system_.Present(canvas_->TakeDamage());
    const SDL_Surface* surface = SDL_GetWindowSurface(TheWindow());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(SurfaceColor(surface, 4, 6), RGB(200, 40, 10));
    EXPECT_EQ(SurfaceColor(surface, 19, 15), RGB(200, 40, 10));
    EXPECT_EQ(SurfaceColor(surface, 20, 15), RGB(0, 0, 0));
    EXPECT_EQ(SurfaceColor(surface, 3, 6), RGB(0, 0, 0));
}

TEST_F(SdlWindowSystemTest, KeysComeAsTheToolkitsCodesWithTheirShiftState) {
    EventsSoFar();
    PushKey(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL | KMOD_RALT);
    PushKey(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT);
    PushKey(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE);
    const std::vector<Event> events = EventsSoFar();
    ASSERT_EQ(events.size(), 3u);
    const auto key = [&](std::size_t index) { return std::get<KeyDownEvent>(events[index]); };
    EXPECT_EQ(key(0).Key, VK_LEFT);
    EXPECT_EQ(key(0).Shift, ssCtrl | ssAlt);
    EXPECT_EQ(key(1).Key, VK_NUMPAD0 + 8);
    EXPECT_EQ(key(1).Shift, ssShift);
    EXPECT_EQ(key(2).Key, VK_UP);
    EXPECT_EQ(key(2).Shift, 0u);
}

TEST_F(SdlWindowSystemTest, AQuitTheCloseBoxAndAHangUpEachEndTheGame) {
    EventsSoFar();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    EXPECT_TRUE(std::holds_alternative<CloseEvent>(*system_.WaitEvent(std::nullopt)));
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_TRUE(std::holds_alternative<CloseEvent>(*system_.WaitEvent(std::nullopt)));
    // The session's end: SDL makes the TERM it becomes a quit.
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_TRUE(std::holds_alternative<CloseEvent>(*system_.WaitEvent(std::nullopt)));
}

TEST_F(SdlWindowSystemTest, ABurstOfExposesIsOnePaintOfAllOfTheWindow) {
    system_.Show();
    EventsSoFar();
    for (int count = 0; count < 3; ++count) PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    const std::vector<Event> events = EventsSoFar();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(ExposesAll(events));
}

TEST_F(SdlWindowSystemTest, ASizeSetBySomebodyElseIsPutBackAndPaintedAgain) {
    system_.Show();
    EventsSoFar();
    SDL_SetWindowSize(TheWindow(), 100, 80);
    EXPECT_TRUE(ExposesAll(EventsSoFar()));
    int width = 0, height = 0;
    SDL_GetWindowSize(TheWindow(), &width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
}

TEST_F(SdlWindowSystemTest, ResizingTheClientResizesTheWindowAndOnceShownPaintsItAgain) {
    system_.ResizeClient(kWidth * 2, kHeight);
    int width = 0, height = 0;
    SDL_GetWindowSize(TheWindow(), &width, &height);
    EXPECT_EQ(width, kWidth * 2);
    EXPECT_EQ(height, kHeight);
    system_.Show();
    EventsSoFar();
    system_.ResizeClient(kWidth, kHeight);
    const std::vector<Event> events = EventsSoFar();
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(ExposesAll(events));
}

TEST(SdlWindowSystem, SaysSoWhenNoDisplayOrDriverIsNamed) {
    const ScopedEnvironment noDriver("SDL_VIDEODRIVER", nullptr);
    const ScopedEnvironment noDisplay("DISPLAY", nullptr);
    EXPECT_THROW(SdlWindowSystem(), DisplayUnavailable);
}

}  // namespace
}  // namespace forms
