// SPDX-License-Identifier: MIT
// The game "Vorta": the application creates the one window and runs until it is closed.
#include <cstdio>

#include "forms/platform/desktop_window_system.hpp"
#include "forms/toolkit/application.hpp"
#include "forms/toolkit/display_unavailable.hpp"
#include "snake/Unit1.hpp"

int main(int, char** argv) {
    try {
        const auto desktop = forms::OpenDesktop();
        forms::TApplication Application(*desktop, argv[0]);
        Application.CreateForm(Form1);
        Application.Run();
    } catch (const forms::DisplayUnavailable& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
