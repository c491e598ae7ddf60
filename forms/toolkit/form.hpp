// SPDX-License-Identifier: MIT
// A form: one fixed-size window with a caption, a colour, a font, a canvas that draws straight to
// the screen, timers, and create, key-down and paint events. `Width` and `Height` are the outer
// size: the client area plus the classic fixed single frame at 96 pixels per inch, the same on
// every desktop whatever frame (if any) the window manager draws.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/core/canvas.hpp"
#include "forms/toolkit/events.hpp"
#include "forms/toolkit/icon.hpp"
#include "forms/toolkit/property.hpp"
#include "forms/toolkit/timer.hpp"

namespace forms {

class WindowSystem;
class WindowCanvas;

class TForm : public TObject {
    int GetWidth() const { return clientWidth_ + kFrameLeft + kFrameRight; }
    void SetWidth(int width) { SetClientSize(width - kFrameLeft - kFrameRight, clientHeight_); }
    int GetHeight() const { return clientHeight_ + kFrameTop + kFrameBottom; }
    void SetHeight(int height) { SetClientSize(clientWidth_, height - kFrameTop - kFrameBottom); }
    int GetClientWidth() const { return clientWidth_; }
    void SetClientWidth(int width) { SetClientSize(width, clientHeight_); }
    int GetClientHeight() const { return clientHeight_; }
    void SetClientHeight(int height) { SetClientSize(clientWidth_, height); }

  public:
    static constexpr int kFrameLeft = 3;
    static constexpr int kFrameRight = 3;
    static constexpr int kFrameTop = 22;  // the border and a 19-pixel caption
    static constexpr int kFrameBottom = 3;

    TForm();
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    std::string Caption;
    int Left = 0;
    int Top = 0;
    Property<TForm, int, &TForm::GetWidth, &TForm::SetWidth> Width{this};
    Property<TForm, int, &TForm::GetHeight, &TForm::SetHeight> Height{this};
    Property<TForm, int, &TForm::GetClientWidth, &TForm::SetClientWidth> ClientWidth{this};
    Property<TForm, int, &TForm::GetClientHeight, &TForm::SetClientHeight> ClientHeight{this};
    TColor Color = clBtnFace;
    TFont Font;
    const TIcon* Icon = nullptr;

    // The window's canvas, from the moment the window exists.
    TCanvas* Canvas = nullptr;

    TNotifyEvent OnCreate;
    TKeyEvent OnKeyDown;
    TNotifyEvent OnPaint;

    // A timer owned by the form, enabled from the start.
    TTimer* CreateTimer(unsigned interval, TNotifyEvent onTimer);
    const std::vector<std::unique_ptr<TTimer>>& Timers() const { return timers_; }

    // Makes the window on `system` with the form's settings, named after the application; the
    // canvas takes the form's colour for its brush and the form's font.
    WindowCanvas& Realize(WindowSystem& system, const std::string& applicationTitle);

  private:
    void SetClientSize(int width, int height);

    int clientWidth_ = 0;
    int clientHeight_ = 0;
    WindowSystem* window_ = nullptr;
    std::vector<std::unique_ptr<TTimer>> timers_;
};

}  // namespace forms
