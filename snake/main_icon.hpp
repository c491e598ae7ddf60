// SPDX-License-Identifier: MIT
// The program's icon MAINICON: the one picture, compiled in, that the window shows and that
// packaging turns into a PNG file.
#pragma once

#include "forms/toolkit/icon.hpp"

extern const forms::TIcon MAINICON;
