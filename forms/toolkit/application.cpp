// SPDX-License-Identifier: MIT
#include "forms/toolkit/application.hpp"

#include <type_traits>

namespace forms {

namespace {

// Windows names folders with either slash.
#ifdef _WIN32
constexpr const char* kPathSeparators = "/\\";
#else
constexpr const char* kPathSeparators = "/";
#endif

std::string TitleFromPath(std::string_view path) {
    const std::size_t slash = path.find_last_of(kPathSeparators);
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    return std::string(path);
}

}  // namespace

TApplication::TApplication(WindowSystem& system, std::string_view programPath)
    : Title(TitleFromPath(programPath)), system_(system) {}

void TApplication::Open(std::unique_ptr<TForm> form) {
    form_ = std::move(form);
    canvas_ = &form_->Realize(system_, Title);
    if (form_->OnCreate) form_->OnCreate(form_.get());
    Present();
    system_.Show();
}

void TApplication::Run() {
    while (Next(std::nullopt) != Step::Closed) {
    }
}

bool TApplication::RunUntil(Millis time) {
    for (;;) {
        const Step step = Next(time);
        if (step == Step::Closed) return false;
        // A timeout may only be a timer's: with time 500 and a timer due at 300, Next returns at
        // 300 and the loop goes round again.
        if (step == Step::TimedOut && system_.Now() >= time) return true;
    }
}

TApplication::Step TApplication::Next(std::optional<Millis> limit) {
    if (closed_) return Step::Closed;
    std::optional<Millis> wake = limit;
    for (const auto& timer : form_->Timers()) {
        const std::optional<Millis> due = timer->Due(system_.Now());
        if (due && (!wake || *due < *wake)) wake = due;
    }
    if (const std::optional<Event> event = system_.WaitEvent(wake)) {
        Dispatch(*event);
        return closed_ ? Step::Closed : Step::Handled;
    }
    // Each timer checks its own due time, so one that is not yet due does nothing here.
    for (const auto& timer : form_->Timers()) {
        timer->FireIfDue(system_.Now());
        Present();
    }
    return Step::TimedOut;
}

void TApplication::Dispatch(const Event& event) {
    std::visit(
        [this](const auto& e) {
            using Kind = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Kind, KeyDownEvent>) {
                // The handler takes the key by reference and the event is const, so it gets a
                // copy; changes to it are dropped.
                std::uint16_t key = e.Key;
                if (form_->OnKeyDown) form_->OnKeyDown(form_.get(), key, e.Shift);
                Present();
            } else if constexpr (std::is_same_v<Kind, ExposeEvent>) {
                Paint(e.Rects);
            } else {
                closed_ = true;
            }
        },
        event);
}

// The toolkit's paint: the exposed parts in the window colour, then OnPaint, clipped to them.
void TApplication::Paint(const std::vector<TRect>& rects) {
    canvas_->ClipTo(rects);
    canvas_->Fill(rects, form_->Color);
    if (form_->OnPaint) form_->OnPaint(form_.get());
    // The clip must go before the next handler, whose drawing may fall outside these parts.
    canvas_->Unclip();
    Present();
}

void TApplication::Present() {
    const std::vector<TRect> drawn = canvas_->TakeDamage();
    if (!drawn.empty()) system_.Present(drawn);
}

}  // namespace forms
