// SPDX-License-Identifier: MIT
#include "forms/platform/headless_window_system.hpp"

#include <algorithm>

namespace forms {

// Events wait in a map ordered by time. Each wait takes the earliest one that is due and moves the
// virtual clock to it, so a run spends no real time waiting. Showing the window puts its first
// expose into the same script, at the current time.
void HeadlessWindowSystem::At(Millis time, Event event) { script_.emplace(time, std::move(event)); }

std::optional<Event> HeadlessWindowSystem::WaitEvent(std::optional<Millis> deadline) {
    if (!script_.empty() && (!deadline || script_.begin()->first <= *deadline)) {
        // An event set for a time already past comes without turning the clock back: with now_ at
        // 50, one set for 30 leaves it at 50.
        now_ = std::max(now_, script_.begin()->first);
        auto first = script_.extract(script_.begin());
        return std::move(first.mapped());
    }
    if (!deadline) return CloseEvent{};
    now_ = std::max(now_, *deadline);
    return std::nullopt;
}

WindowCanvas& HeadlessWindowSystem::OpenWindow(const WindowSettings& settings) {
    settings_ = settings;
    canvas_.Resize(settings.ClientWidth, settings.ClientHeight);
    return canvas_;
}

void HeadlessWindowSystem::ResizeClient(int width, int height) {
    settings_.ClientWidth = width;
    settings_.ClientHeight = height;
    canvas_.Resize(width, height);
}

void HeadlessWindowSystem::Show() {
    shown_ = true;
    At(now_, ExposeEvent{{canvas_.Buffer().Bounds()}});
}

void HeadlessWindowSystem::Present(std::span<const TRect> rects) {
    presented_.insert(presented_.end(), rects.begin(), rects.end());
}

}  // namespace forms
