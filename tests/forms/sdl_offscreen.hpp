// SPDX-License-Identifier: MIT
#pragma once
// What the SDL tests share: SDL's offscreen video driver, which draws the window surface in
// memory and needs no desktop, for the length of a test; and the colour a window surface holds.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "forms/core/color.hpp"

namespace forms {

// Sets an environment variable for the life of the object, and puts back what was there.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class OffscreenTest : public ::testing::Test {
  private:
    ScopedEnvironment driver_{"SDL_VIDEODRIVER", "offscreen"};
};

// The colour of the window surface's pixel (x, y).
inline TColor SurfaceColor(const SDL_Surface* surface, int x, int y) {
    Uint32 pixel = 0;
    std::memcpy(&pixel,
                static_cast<const unsigned char*>(surface->pixels) + y * surface->pitch +
                    x * surface->format->BytesPerPixel,
                surface->format->BytesPerPixel);
    Uint8 red, green, blue;
    SDL_GetRGB(pixel, surface->format, &red, &green, &blue);
    return RGB(red, green, blue);
}

}  // namespace forms
