// SPDX-License-Identifier: MIT
#include "forms/platform/x11/desktop_scale.hpp"

#include <X11/Xresource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace forms {

namespace {

constexpr double kDesignDpi = 96;
// Far beyond any screen, as on Wayland; keeps a wild value from asking for a window no server
// can make.
constexpr int kMaxScale = 8;

}  // namespace

int ScaleFromResources(const char* resources) {
    if (resources == nullptr) return 1;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) return 1;
    char* type = nullptr;
    XrmValue value{};
    std::string dpi;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
        dpi = value.addr;
    XrmDestroyDatabase(database);
    char* end = nullptr;
    const double parsed = std::strtod(dpi.c_str(), &end);
    if (end == dpi.c_str() || !std::isfinite(parsed)) return 1;
    // Clamped before it is rounded: a value beyond a long has no rounding that is defined.
    return static_cast<int>(std::lround(std::clamp(parsed / kDesignDpi, 1.0, double{kMaxScale})));
}

}  // namespace forms
