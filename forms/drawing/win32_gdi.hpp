// SPDX-License-Identifier: MIT
// What the Windows build's text renderer and window share of GDI: texts as Windows takes them,
// and the 32-bit surfaces both draw through.
#pragma once

#include <string>
#include <string_view>

// Windows' headers come after ours: they make macros of RGB and TextOut.
#include <windows.h>

namespace forms {

// UTF-16, from the toolkit's UTF-8.
std::wstring WideText(std::string_view text);

// A DIB section of 0x00RRGGBB words, `width` to a row, its first row at the top; null when the
// system has no memory for it.
HBITMAP CreateTopDownDib(int width, int height, void** bits);

}  // namespace forms
