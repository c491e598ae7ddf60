// SPDX-License-Identifier: MIT
#include "forms/platform/wayland/surface_scale.hpp"

#include <algorithm>

namespace forms {

namespace {

constexpr int kDenominator = 120;

// The logical length whose device length (rounded half up, as the compositor rounds it) holds
// `device` pixels at this scale.
int LogicalHolding(int device, int scale120) {
    return (device * kDenominator + scale120 - 1) / scale120;
}

int DeviceOf(int logical, int scale120) {
    return (logical * scale120 + kDenominator / 2) / kDenominator;
}

}  // namespace

SurfaceScale ChooseScale(Size canvas, const ScaleOffer& offer) {
    if (offer.Preferred120 && *offer.Preferred120 > 0 && offer.HasViewporter) {
        const int scale120 = *offer.Preferred120;
        const int draw = std::max(1, (scale120 + kDenominator / 2) / kDenominator);
        const Size logical{LogicalHolding(canvas.Width * draw, scale120),
                           LogicalHolding(canvas.Height * draw, scale120)};
        return {draw,
                1,
                {DeviceOf(logical.Width, scale120), DeviceOf(logical.Height, scale120)},
                logical,
                true};
    }
    const int draw = std::max(1, offer.OutputScale);
    return {draw, draw, {canvas.Width * draw, canvas.Height * draw}, canvas, false};
}

}  // namespace forms
