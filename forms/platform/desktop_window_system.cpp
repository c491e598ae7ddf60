// SPDX-License-Identifier: MIT
#include "forms/platform/desktop_window_system.hpp"

#include <cstdlib>
#include <string_view>

#include "forms/platform/sdl_window_system.hpp"
#include "forms/platform/wayland/wayland_window_system.hpp"

namespace forms {

DesktopKind ChooseDesktop(const char* sdlVideoDriver, const char* waylandDisplay,
                          const char* waylandSocket) {
    if (sdlVideoDriver != nullptr)
        return std::string_view(sdlVideoDriver) == "wayland" ? DesktopKind::Wayland
                                                             : DesktopKind::Sdl;
    const bool named = waylandDisplay != nullptr && *waylandDisplay != '\0';
    const bool handed = waylandSocket != nullptr && *waylandSocket != '\0';
    return named || handed ? DesktopKind::Wayland : DesktopKind::Sdl;
}

std::unique_ptr<WindowSystem> OpenDesktop() {
    // Without a session bus libdbus (SDL's, and libdecor's asking for the cursor theme) would
    // start one with dbus-launch; the game needs no bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    switch (ChooseDesktop(std::getenv("SDL_VIDEODRIVER"), std::getenv("WAYLAND_DISPLAY"),
                          std::getenv("WAYLAND_SOCKET"))) {
        case DesktopKind::Wayland:
            return std::make_unique<WaylandWindowSystem>();
        case DesktopKind::Sdl:
            break;
    }
    return std::make_unique<SdlWindowSystem>();
}

}  // namespace forms
