// SPDX-License-Identifier: MIT
// The desktop's system colours, by the index a system colour carries: on Windows the system's own,
// read each time a colour is resolved so that a theme changed meanwhile shows; elsewhere the
// classic light theme.
#pragma once

#include "forms/core/color.hpp"

namespace forms {

inline constexpr int kColorWindowText = 8;
inline constexpr int kColorBtnFace = 15;

TColor SystemColor(int index);

}  // namespace forms
