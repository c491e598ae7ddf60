// SPDX-License-Identifier: MIT
// MAINICON at the sizes a desktop asks for, for the writers of its icon files.
#pragma once

#include <cstdint>
#include <vector>

#include "forms/toolkit/icon.hpp"

// The icon as SIZE x SIZE ARGB words (opaque or fully transparent pixels only, so they are
// premultiplied too): the largest whole-number scale of the map that fits, centred on a
// transparent square; below 32 pixels, of the halved map, so the pixel look stays.
std::vector<std::uint32_t> IconAtSize(const forms::TIcon& icon, int size);
