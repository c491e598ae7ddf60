// SPDX-License-Identifier: MIT
// The movement tick at full length: Timer1Timer with all its drawing, on the in-memory canvas and,
// where a display is there, on the real window including showing what was drawn (bench/on_xvfb.py
// gives it one of its own).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "forms/platform/headless_window_system.hpp"
#include "forms/platform/sdl_window_system.hpp"
#include "forms/toolkit/application.hpp"
#include "snake/Unit1.hpp"

namespace {

// Lays a snake of `length` segments back and forth over the field, its head at (300, 50) heading
// right into free rows, so that the ticks measured move it without ending the game.
void LaySnake(int length) {
    SnakeLength = length;
    DirX = 10;
    DirY = 0;
    int x = 300;
    int y = 50;
    int step = -10;
    for (int k = 1; k <= length; ++k) {
        Segments[k].X = x;
        Segments[k].Y = y;
        Trail[k] = Segments[k];
        x += step;
        if (x < 10 || x > 580) {
            step = -step;
            x += step;
            y += 10;
        }
    }
}

// Runs the tick; every 20 ticks, untimed, the snake is laid out again.
template <class Show>
void MeasureTicks(benchmark::State& state, forms::WindowCanvas& canvas, Show show) {
    const int length = static_cast<int>(state.range(0));
    LaySnake(length);
    int ticks = 0;
    for (auto _ : state) {
        Form1->Timer1Timer(Form1);
        show(canvas.TakeDamage());
        if (++ticks % 20 == 0) {
            state.PauseTiming();
            LaySnake(length);
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(Segments[1]);
}

void BM_Timer1TimerOnMemoryCanvas(benchmark::State& state) {
    forms::HeadlessWindowSystem desktop;
    forms::TApplication application(desktop, "snake");
    application.CreateForm(Form1);
    application.RunUntil(0);
    MeasureTicks(state, desktop.Canvas(), [](const std::vector<forms::TRect>& drawn) {
        benchmark::DoNotOptimize(drawn.data());
    });
}
BENCHMARK(BM_Timer1TimerOnMemoryCanvas)->Arg(3)->Arg(599)->Unit(benchmark::kMicrosecond);

void BM_Timer1TimerShownOnTheWindow(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X display");
        return;
    }
    forms::SdlWindowSystem desktop;
    forms::TApplication application(desktop, "snake");
    application.CreateForm(Form1);
    application.RunUntil(desktop.Now() + 50);
    auto& canvas = static_cast<forms::WindowCanvas&>(*Form1->Canvas);
    MeasureTicks(state, canvas,
                 [&](const std::vector<forms::TRect>& drawn) { desktop.Present(drawn); });
}
// Timed by the wall clock: showing waits for the X server, whose work is not this process's CPU.
BENCHMARK(BM_Timer1TimerShownOnTheWindow)->Arg(599)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
