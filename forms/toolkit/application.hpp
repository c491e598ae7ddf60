// SPDX-License-Identifier: MIT
// The application object: it creates the main form's window and runs the message loop, which
// hands every event and every due timer to the form's handlers, one at a time on this thread, and
// shows what each handler drew as soon as it returns. Between them it sleeps until the next event
// or timer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/toolkit/form.hpp"
#include "forms/toolkit/window_system.hpp"

namespace forms {

class TApplication {
  public:
    // The title, which also names the window's class, is the program file's name without its
    // extension.
    TApplication(WindowSystem& system, std::string_view programPath);

    const std::string Title;

    // Creates the main form: `reference` points to it before its window exists, the window is made
    // with the form's settings, OnCreate runs, and then the window is shown.
    template <class TFormClass>
    void CreateForm(TFormClass*& reference) {
        auto form = std::make_unique<TFormClass>();
        reference = form.get();
        Open(std::move(form));
    }

    // Runs until the window is closed.
    void Run();
    // Handles everything that comes due up to `time` on the window system's clock; false once the
    // window is closed.
    bool RunUntil(Millis time);

  private:
    enum class Step { Handled, TimedOut, Closed };

    void Open(std::unique_ptr<TForm> form);
    Step Next(std::optional<Millis> limit);
    void Dispatch(const Event& event);
    void Paint(const std::vector<TRect>& rects);
    void Present();

    WindowSystem& system_;
    std::unique_ptr<TForm> form_;
    WindowCanvas* canvas_ = nullptr;
    bool closed_ = false;
};

}  // namespace forms
