// SPDX-License-Identifier: MIT
#include "forms/platform/sdl_module.hpp"

#include "forms/platform/sdl_window_system.hpp"

// The loader finds this by its name; its type is OpenSdlWindowSystem.
extern "C" __attribute__((visibility("default"))) forms::WindowSystem* forms_open_sdl_window_system(
    std::string* error) {
    try {
        return new forms::SdlWindowSystem();
    } catch (const forms::DisplayUnavailable& unavailable) {
        *error = unavailable.what();
        return nullptr;
    }
}
