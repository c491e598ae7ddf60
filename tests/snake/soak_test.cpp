// SPDX-License-Identifier: MIT
// The game played for 10 000 ticks, headless: steered round a cycle over the whole field, fed
// until it is as long as it can get, and shaken between ticks by storms of key-downs and exposes.
// It must stay alive, draw only inside its window, and hold its memory flat once warmed up.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <deque>
#include <random>

#include "forms/drawing/damage.hpp"
#include "forms/drawing/memory_canvas.hpp"
#include "forms/toolkit/application.hpp"
#include "forms/toolkit/virtual_keys.hpp"
#include "forms/toolkit/window_system.hpp"
#include "snake/Unit1.hpp"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using forms::Event;
using forms::Millis;
using forms::TRect;

constexpr Millis kTick = 80;
constexpr int kTicks = 10'000;
constexpr int kWarmUpTicks = 1'000;

// Heap bytes in use right now, whoever allocated them (the C libraries under us included).
std::size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A desktop in memory that keeps nothing of what happened: events queued for the next wait are
// handed out and forgotten, and what is shown is only checked, so that the only memory that can
// grow over the run is the game's and its window layer's.
class SoakDesktop final : public forms::WindowSystem {
  public:
    void Queue(Event event) { ready_.push_back(std::move(event)); }

    Millis Now() override { return now_; }
    std::optional<Event> WaitEvent(std::optional<Millis> deadline) override {
        if (!ready_.empty()) {
            std::optional<Event> event(std::move(ready_.front()));
            ready_.pop_front();
            return event;
        }
        if (!deadline) return forms::CloseEvent{};
        now_ = std::max(now_, *deadline);
        return std::nullopt;
    }
    forms::WindowCanvas& OpenWindow(const forms::WindowSettings& settings) override {
        canvas_.Resize(settings.ClientWidth, settings.ClientHeight);
        return canvas_;
    }
    void ResizeClient(int width, int height) override { canvas_.Resize(width, height); }
    void Show() override { Queue(forms::ExposeEvent{{canvas_.Buffer().Bounds()}}); }
    void Present(std::span<const TRect> rects) override {
        widestPresent_ = std::max(widestPresent_, rects.size());
        for (const TRect& rect : rects) {
            if (!canvas_.Buffer().Bounds().Contains(rect)) ++outside_;
        }
    }

    const forms::MemoryCanvas& Canvas() const { return canvas_; }
    std::size_t WidestPresent() const { return widestPresent_; }
    int PresentedOutside() const { return outside_; }

  private:
    Millis now_ = 0;
    std::deque<Event> ready_;
    forms::MemoryCanvas canvas_;
    std::size_t widestPresent_ = 0;
    int outside_ = 0;
};

struct Cell {
    int X, Y;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The next cell of a cycle through all 2714 cells of the field (columns 10 to 590, rows 10 to
// 460): rows run right on even tens and left on odd ones over columns 10 to 580, and column 590
// leads back from the bottom row to the top. (100, 100) leads right, where the snake starts.
Cell NextOnCycle(Cell at) {
    if (at.X == 590) return at.Y == 10 ? Cell{580, 10} : Cell{590, at.Y - 10};
    const bool rightward = at.Y / 10 % 2 == 0;
    if (rightward && at.X < 580) return {at.X + 10, at.Y};
    if (!rightward && at.X > 10) return {at.X - 10, at.Y};
    if (at.Y == 460) return {590, 460};
    return {at.X, at.Y + 10};
}

std::uint16_t KeyFor(Cell from, Cell to) {
    if (to.X > from.X) return forms::VK_RIGHT;
    if (to.X < from.X) return forms::VK_LEFT;
    return to.Y > from.Y ? forms::VK_DOWN : forms::VK_UP;
}

std::uint16_t Opposite(std::uint16_t arrow) {
    switch (arrow) {
        case forms::VK_LEFT:
            return forms::VK_RIGHT;
        case forms::VK_RIGHT:
            return forms::VK_LEFT;
        case forms::VK_UP:
            return forms::VK_DOWN;
        default:
            return forms::VK_UP;
    }
}

class Soak : public ::testing::Test {
  protected:
    Soak() { application.CreateForm(Form1); }

    // Thousands of key-downs that must not steer: any key but an arrow, and the arrows of the
    // way the snake goes and of straight back.
    void KeyStorm(std::uint16_t heading) {
        std::uniform_int_distribution<int> code(0, 0xFFFF);
        for (int n = 0; n < 3000; ++n) {
            std::uint16_t key = static_cast<std::uint16_t>(code(random));
            if (key >= forms::VK_LEFT && key <= forms::VK_DOWN) {
                key = n % 2 == 0 ? heading : Opposite(heading);
            }
            desktop.Queue(forms::KeyDownEvent{key, static_cast<forms::TShiftState>(n % 8)});
        }
    }

    // Exposes of all sizes, many reaching past the window or empty.
    void ExposeStorm() {
        std::uniform_int_distribution<int> x(-100, 784);
        std::uniform_int_distribution<int> y(-100, 570);
        std::uniform_int_distribution<int> parts(1, 4);
        for (int n = 0; n < 50; ++n) {
            forms::ExposeEvent expose;
            for (int k = parts(random); k > 0; --k) {
                const int left = x(random);
                const int top = y(random);
                expose.Rects.push_back({left, top, left + x(random) / 4, top + y(random) / 4});
            }
            desktop.Queue(std::move(expose));
        }
    }

    SoakDesktop desktop;
    forms::TApplication application{desktop, "snake"};
    std::mt19937 random{20260101};
};

TEST_F(Soak, TenThousandTicksAtFullLengthThroughKeyAndExposeStormsKeepTheSnakeAliveAndMemoryFlat) {
    ASSERT_TRUE(application.RunUntil(0));
    Cell head{100, 100};
    std::size_t warmHeap = 0;
    for (int tick = 1; tick <= kTicks; ++tick) {
        const Cell next = NextOnCycle(head);
        const std::uint16_t turn = KeyFor(head, next);
        if (tick % 10 == 3) KeyStorm(KeyFor({0, 0}, {DirX, DirY}));
        if (tick % 10 == 7) ExposeStorm();
        desktop.Queue(forms::KeyDownEvent{turn, 0});
        // Food just ahead of the head, every tenth tick, until long after it is full.
        if (tick % 10 == 0) {
            const Cell ahead = NextOnCycle(next);
            FoodX = ahead.X;
            FoodY = ahead.Y;
        }
        ASSERT_TRUE(application.RunUntil(tick * kTick));
        head = next;
        ASSERT_TRUE(Form1->Timer1->Enabled) << "died on tick " << tick;
        ASSERT_EQ((Cell{Segments[1].X, Segments[1].Y}), head) << "tick " << tick;
        ASSERT_LE(SnakeLength, 599);
        if (tick == kWarmUpTicks) {
            ASSERT_EQ(SnakeLength, 599) << "never grew to full length";
            warmHeap = LiveHeapBytes();
        }
    }
    EXPECT_EQ(SnakeLength, 599);
    EXPECT_EQ(desktop.Canvas().Width(), 684);
    EXPECT_EQ(desktop.Canvas().Height(), 470);
    EXPECT_LE(desktop.WidestPresent(), forms::Damage::kMaxRects);
    EXPECT_EQ(desktop.PresentedOutside(), 0);
    // A leak of even a few bytes a tick would show over 9 000 ticks.
    const std::size_t endHeap = LiveHeapBytes();
    EXPECT_LE(endHeap, warmHeap + 16 * 1024)
        << "live heap grew from " << warmHeap << " to " << endHeap << " bytes after warming up";
}

}  // namespace
