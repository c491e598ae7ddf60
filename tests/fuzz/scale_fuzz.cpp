// SPDX-License-Identifier: MIT
// Arbitrary scales from outside through the choices the game's window makes of them: the
// Wayland surface's scale from an output's scale or a fractional one, and the X11 scale from
// the X resources' Xft.dpi. Every whole scale is 1 to 8, no length overflows, the viewport maps
// the buffer 1 : 1 and holds the picture, and a larger dpi never gives a smaller scale.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "forms/platform/wayland/surface_scale.hpp"
#include "forms/platform/x11/desktop_scale.hpp"
#include "tests/fuzz/require.hpp"

namespace {

using fuzz::require;

// Takes the next `sizeof(Value)` bytes of the input as a value, zero where it has run out.
template <class Value>
Value Take(const std::uint8_t*& data, std::size_t& size) {
    Value value{};
    const std::size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

bool InScale(int scale) { return scale >= 1 && scale <= forms::kLargestScale; }

void CheckSurfaceScale(const std::uint8_t*& data, std::size_t& size) {
    const forms::Size asked{Take<std::int32_t>(data, size), Take<std::int32_t>(data, size)};
    forms::ScaleOffer offer;
    offer.OutputScale = Take<std::int32_t>(data, size);
    const std::uint8_t flags = Take<std::uint8_t>(data, size);
    const std::int32_t preferred = Take<std::int32_t>(data, size);
    offer.HasViewporter = flags & 1;
    if (flags & 2) offer.Preferred120 = preferred;
    const forms::SurfaceScale chosen = forms::ChooseScale(asked, offer);

    require(InScale(chosen.Draw) && InScale(chosen.BufferScale), "whole scales are 1 to 8");
    const auto clamp = [](std::int32_t length) {
        return static_cast<std::int64_t>(length < 0 ? 0 : std::min(length, forms::kLargestCanvas));
    };
    const std::int64_t width = clamp(asked.Width) * chosen.Draw;
    const std::int64_t height = clamp(asked.Height) * chosen.Draw;
    require(chosen.Buffer.Width >= width && chosen.Buffer.Height >= height,
            "the buffer holds the picture");
    require(chosen.Logical.Width >= 0 && chosen.Logical.Height >= 0, "no negative size");
    if (!chosen.Viewport) {
        require(chosen.BufferScale == chosen.Draw, "the buffer scale is the drawing scale");
        require(chosen.Buffer.Width == width && chosen.Buffer.Height == height,
                "the buffer is the picture");
        require(chosen.Buffer.Width == chosen.Logical.Width * chosen.BufferScale &&
                    chosen.Buffer.Height == chosen.Logical.Height * chosen.BufferScale,
                "the buffer is the logical size at the buffer scale");
        return;
    }
    require(offer.HasViewporter && offer.Preferred120, "a viewport only where offered and asked");
    require(chosen.BufferScale == 1, "a viewport's buffer is at scale 1");
    const std::int64_t scale120 = forms::ClampScale120(*offer.Preferred120);
    const auto device = [&](std::int64_t logical) { return (logical * scale120 + 60) / 120; };
    require(chosen.Buffer.Width == device(chosen.Logical.Width) &&
                chosen.Buffer.Height == device(chosen.Logical.Height),
            "the viewport maps the buffer 1 : 1");
    // What is left beside the picture is less than a logical pixel, rounded up.
    const std::int64_t logicalPixel = (scale120 + 119) / 120;
    require(chosen.Buffer.Width - width <= logicalPixel &&
                chosen.Buffer.Height - height <= logicalPixel,
            "no more than a logical pixel beside the picture");
}

int DpiScale(double dpi) {
    char resources[64];
    std::snprintf(resources, sizeof resources, "Xft.dpi:\t%.17g\n", dpi);
    return forms::ScaleFromResources(resources);
}

void CheckResourceScale(const std::uint8_t* data, std::size_t size) {
    double a = Take<double>(data, size);
    double b = Take<double>(data, size);
    if (std::isfinite(a) && std::isfinite(b)) {
        if (a > b) std::swap(a, b);
        const int low = DpiScale(a);
        const int high = DpiScale(b);
        require(InScale(low) && InScale(high), "an Xft.dpi gives a scale of 1 to 8");
        require(low <= high, "a larger dpi never gives a smaller scale");
    }
    // The rest is the resources as they come.
    const std::string resources(reinterpret_cast<const char*>(data), size);
    require(InScale(forms::ScaleFromResources(resources.c_str())),
            "any resources give a scale of 1 to 8");
}

}  // namespace

// Xlib's quark lookup calls memcmp with a length that reaches past the end of the last name in
// its string pool (159 bytes past an 8,176-byte block in one run); strictly, the sanitizer
// faults the whole length, so it is told to check only the bytes memcmp compares.
extern "C" const char* __asan_default_options() { return "strict_memcmp=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckSurfaceScale(data, size);
    CheckResourceScale(data, size);
    return 0;
}
