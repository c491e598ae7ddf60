// SPDX-License-Identifier: MIT
#include "forms/platform/desktop_window_system.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "forms/platform/sdl_module.hpp"
#include "forms/platform/wayland/wayland_window_system.hpp"

namespace forms {

namespace {

// ../lib/PROGRAM/forms-sdl.so from the folder of the program file.
std::string SdlModulePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return kSdlModuleFile;
    const std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    return program.substr(0, slash) + "/../lib/" + program.substr(slash + 1) + "/" + kSdlModuleFile;
}

// Opened once and kept to the end: the window system's code is in it.
std::unique_ptr<WindowSystem> OpenSdl() {
    const std::string path = SdlModulePath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        throw DisplayUnavailable(std::string("cannot load the X11 window system: ") + dlerror());
    const auto open = reinterpret_cast<OpenSdlWindowSystem>(dlsym(module, kSdlModuleEntry));
    if (open == nullptr)
        throw DisplayUnavailable("cannot load the X11 window system: " + path + " has no " +
                                 kSdlModuleEntry);
    std::string error;
    WindowSystem* system = open(&error);
    if (system == nullptr) throw DisplayUnavailable(error);
    return std::unique_ptr<WindowSystem>(system);
}

}  // namespace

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
    // Without a session bus SDL's libdbus would start one with dbus-launch; the game needs no
    // bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    switch (ChooseDesktop(std::getenv("SDL_VIDEODRIVER"), std::getenv("WAYLAND_DISPLAY"),
                          std::getenv("WAYLAND_SOCKET"))) {
        case DesktopKind::Wayland:
            return std::make_unique<WaylandWindowSystem>();
        case DesktopKind::Sdl:
            break;
    }
    return OpenSdl();
}

}  // namespace forms
