// SPDX-License-Identifier: MIT
#include "forms/platform/x11/desktop_scale.hpp"

#include <X11/Xresource.h>

#include <cstdlib>
#include <string>

#include "forms/platform/placement/window_placement.hpp"

namespace forms {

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
    return end == dpi.c_str() ? 1 : ScaleFromDpi(parsed);
}

}  // namespace forms
