// SPDX-License-Identifier: MIT
// How large the window's buffer is and how the compositor maps it, from what the compositor
// offers: every canvas pixel is a whole block of device pixels, and the compositor scales nothing.
#pragma once

#include <cstdint>
#include <optional>

namespace forms {

// Scales from outside are taken as whole scales of 1 to 8 (fractional ones as 120ths of 120 to
// 960): far beyond any screen, and a window no compositor could hold otherwise.
inline constexpr int kLargestScale = 8;
// The longest canvas side the choice takes; longer ones are cut to it.
inline constexpr int kLargestCanvas = 1 << 16;

// A wl_output.scale as the window takes it, 1 to 8.
int ClampScale(std::int64_t scale);
// A wp_fractional_scale_v1 preferred scale in 120ths as the window takes it, 120 to 960.
int ClampScale120(std::int64_t scale120);

struct ScaleOffer {
    // The largest wl_output.scale of the outputs the window is on.
    int OutputScale = 1;
    // wp_fractional_scale_v1's preferred scale in 120ths, once it has been said.
    std::optional<int> Preferred120;
    bool HasViewporter = false;
};

struct Size {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct SurfaceScale {
    // Device pixels per canvas pixel, each way.
    int Draw = 1;
    // What wl_surface.set_buffer_scale is given.
    int BufferScale = 1;
    // The buffer, in device pixels; the picture fills it from the top left.
    Size Buffer;
    // The window's size in the compositor's logical pixels, which the frame is told.
    Size Logical;
    // The viewport's destination (the logical size), where the buffer is mapped through one.
    bool Viewport = false;
    friend bool operator==(const SurfaceScale&, const SurfaceScale&) = default;
};

// With a fractional scale and a viewporter the picture is drawn at the whole scale nearest the
// preferred one, and the window takes the logical size whose device size holds it, so that the
// viewport maps the buffer 1 : 1 (a sliver no wider than a logical pixel may be left over at
// the right and bottom, in the window's colour). Otherwise the output's integer scale is the buffer
// scale. Both are clamped as above, so Draw and BufferScale are 1 to 8 and no length overflows.
SurfaceScale ChooseScale(Size canvas, const ScaleOffer& offer);

}  // namespace forms
