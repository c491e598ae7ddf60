// SPDX-License-Identifier: MIT
// The SDL window surface presenter on SDL's offscreen driver: exactly the parts asked for, cut to
// the canvas and the window, reach the window's surface, also after the surface is made anew;
// exposes and resizes ask for all of the window.
#include "forms/platform/sdl_surface_presenter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "forms/drawing/pixel_buffer.hpp"
#include "tests/forms/sdl_offscreen.hpp"

namespace forms {
namespace {

constexpr TColor kBackground = RGB(1, 2, 3);

TColor Pattern(int x, int y) { return RGB(x * 4, y * 6, 200); }

// A canvas whose every pixel has a colour of its own, to see where each one lands.
struct PatternCanvas {
    std::vector<std::uint32_t> pixels;
    PixelBuffer buffer;

    PatternCanvas(int width, int height)
        : pixels(static_cast<std::size_t>(width * height)),
          buffer{pixels.data(), width, height, width} {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) buffer.Row(y)[x] = ColorToPixel(Pattern(x, y));
        }
    }
};

class SdlSurfacePresenterTest : public OffscreenTest {
  protected:
    void SetUp() override {
        // The window surface in plain memory, as the window system has it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("test", 0, 0, 40, 30, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        Paint(kBackground);
    }
    void TearDown() override {
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    void Paint(TColor color) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        SDL_FillRect(surface, nullptr,
                     SDL_MapRGB(surface->format, color & 0xFF, color >> 8 & 0xFF, color >> 16));
    }

    // Checks every pixel of the surface: the pattern inside `shown`, the background elsewhere.
    void ExpectShown(const std::vector<TRect>& shown) {
        const SDL_Surface* surface = SDL_GetWindowSurface(window_);
        for (int y = 0; y < surface->h; ++y) {
            for (int x = 0; x < surface->w; ++x) {
                bool inside = false;
                for (const TRect& rect : shown) {
                    inside = inside ||
                             (x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom);
                }
                ASSERT_EQ(SurfaceColor(surface, x, y), inside ? Pattern(x, y) : kBackground)
                    << "at " << x << ", " << y;
            }
        }
    }

    SDL_Window* window_ = nullptr;
};

TEST_F(SdlSurfacePresenterTest, ShowsExactlyThePartsAskedForCutToTheCanvasAndTheWindow) {
    SdlSurfacePresenter presenter(window_);
    EXPECT_EQ(presenter.Scale(), 1);
    // The canvas is smaller than the window, and one part reaches past both.
    const PatternCanvas canvas(30, 20);
    const TRect parts[] = {{2, 3, 9, 7}, {25, 15, 60, 50}, {5, 5, 5, 9}, {-4, -4, 1, 1}};
    presenter.Present(canvas.buffer, parts);
    ExpectShown({{2, 3, 9, 7}, {25, 15, 30, 20}, {0, 0, 1, 1}});
}

TEST_F(SdlSurfacePresenterTest, ShowsOnTheSurfaceMadeAnewAfterTheWindowResized) {
    SdlSurfacePresenter presenter(window_);
    const PatternCanvas first(40, 30);
    const TRect all[] = {{0, 0, 40, 30}};
    presenter.Present(first.buffer, all);
    SDL_SetWindowSize(window_, 60, 45);
    Paint(kBackground);
    const PatternCanvas larger(60, 45);
    const TRect corner[] = {{40, 30, 60, 45}};
    presenter.Present(larger.buffer, corner);
    EXPECT_EQ(SDL_GetWindowSurface(window_)->w, 60);
    ExpectShown({{40, 30, 60, 45}});
}

struct ExposeCase {
    const char* name;
    Uint32 type;
    Uint8 windowEvent;
    bool asksForAll;
};

void PrintTo(const ExposeCase& c, std::ostream* out) { *out << c.name; }

class AddExposed : public ::testing::TestWithParam<ExposeCase> {};

TEST_P(AddExposed, AsksForAllOfTheWindowOnAnExposeOrAResizeOnly) {
    const ExposeCase& c = GetParam();
    SDL_Event event{};
    event.type = c.type;
    event.window.event = c.windowEvent;
    const SdlSurfacePresenter presenter(nullptr);
    const TRect client{0, 0, 320, 200};
    std::vector<TRect> exposed{{1, 1, 2, 2}};
    presenter.AddExposed(event, client, exposed);
    std::vector<TRect> expected{{1, 1, 2, 2}};
    if (c.asksForAll) expected.push_back(client);
    EXPECT_EQ(exposed, expected);
    EXPECT_FALSE(presenter.Destroyed(event));
}

INSTANTIATE_TEST_SUITE_P(
    Events, AddExposed,
    ::testing::Values(ExposeCase{"exposed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, true},
                      ExposeCase{"size changed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED,
                                 true},
                      ExposeCase{"moved", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, false},
                      ExposeCase{"shown", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, false},
                      ExposeCase{"key down", SDL_KEYDOWN, SDL_WINDOWEVENT_EXPOSED, false}));

}  // namespace
}  // namespace forms
