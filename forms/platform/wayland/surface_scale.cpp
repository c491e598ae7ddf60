// SPDX-License-Identifier: MIT
#include "forms/platform/wayland/surface_scale.hpp"

#include <algorithm>
#include <cstdint>

namespace forms {

namespace {

constexpr std::int64_t kDenominator = 120;

// The logical length whose device length (rounded half up, as the compositor rounds it) holds
// `device` pixels at this scale. In 64 bits: a canvas of kLargestCanvas at 8 times 120 needs 30.
int LogicalHolding(std::int64_t device, std::int64_t scale120) {
    return static_cast<int>((device * kDenominator + scale120 - 1) / scale120);
}

int DeviceOf(std::int64_t logical, std::int64_t scale120) {
    return static_cast<int>((logical * scale120 + kDenominator / 2) / kDenominator);
}

int ClampLength(int length) { return std::clamp(length, 0, kLargestCanvas); }

}  // namespace

int ClampScale(std::int64_t scale) {
    return static_cast<int>(std::clamp<std::int64_t>(scale, 1, kLargestScale));
}

int ClampScale120(std::int64_t scale120) {
    return static_cast<int>(
        std::clamp<std::int64_t>(scale120, kDenominator, kLargestScale * kDenominator));
}

SurfaceScale ChooseScale(Size asked, const ScaleOffer& offer) {
    const Size canvas{ClampLength(asked.Width), ClampLength(asked.Height)};
    if (offer.Preferred120 && offer.HasViewporter) {
        const int scale120 = ClampScale120(*offer.Preferred120);
        const int draw = ClampScale((scale120 + kDenominator / 2) / kDenominator);
        const Size logical{LogicalHolding(std::int64_t{canvas.Width} * draw, scale120),
                           LogicalHolding(std::int64_t{canvas.Height} * draw, scale120)};
        return {draw,
                1,
                {DeviceOf(logical.Width, scale120), DeviceOf(logical.Height, scale120)},
                logical,
                true};
    }
    const int draw = ClampScale(offer.OutputScale);
    return {draw, draw, {canvas.Width * draw, canvas.Height * draw}, canvas, false};
}

}  // namespace forms
