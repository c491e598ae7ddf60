// SPDX-License-Identifier: MIT
#include "forms/toolkit/form.hpp"

#include <algorithm>

#include "forms/toolkit/window_system.hpp"

namespace forms {

// Holds the form's settings until Realize hands them to the window system, and owns the form's
// timers. Client size changes are only stored before Realize; afterwards they also resize the
// window.
TForm::TForm() = default;
TForm::~TForm() = default;

TTimer* TForm::CreateTimer(unsigned interval, TNotifyEvent onTimer) {
    timers_.push_back(std::make_unique<TTimer>());
    // The timer lives on the heap, so this pointer stays good when the vector grows.
    TTimer* timer = timers_.back().get();
    timer->Interval = interval;
    timer->OnTimer = std::move(onTimer);
    return timer;
}

WindowCanvas& TForm::Realize(WindowSystem& system, const std::string& applicationTitle) {
    window_ = &system;
    const WindowSettings settings{.Caption = Caption,
                                  .ClassName = applicationTitle,
                                  .IconName = applicationTitle,
                                  .Color = Color,
                                  .Left = Left,
                                  .Top = Top,
                                  .ClientWidth = clientWidth_,
                                  .ClientHeight = clientHeight_,
                                  .Icon = Icon,
                                  .Frame = {kFrameLeft, kFrameTop, kFrameRight, kFrameBottom}};
    WindowCanvas& canvas = system.OpenWindow(settings);
    // The brush is set once here; a later change of the form's Color does not reach it.
    canvas.Brush.Color = Color;
    canvas.Font = Font;
    Canvas = &canvas;
    return canvas;
}

void TForm::SetClientSize(int width, int height) {
    // A width of 4 leaves 4 - 3 - 3 = -2 for the client, which is stored as 0, so Width then reads
    // back as 6.
    clientWidth_ = std::max(width, 0);
    clientHeight_ = std::max(height, 0);
    if (window_ != nullptr) window_->ResizeClient(clientWidth_, clientHeight_);
}

}  // namespace forms
