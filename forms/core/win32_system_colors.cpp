// SPDX-License-Identifier: MIT
#include "forms/core/system_colors.hpp"

// Windows' headers come after ours: they make a macro of RGB.
#include <windows.h>

namespace forms {

// GetSysColor answers 0x00BBGGRR, the toolkit's own order.
TColor SystemColor(int index) { return static_cast<TColor>(GetSysColor(index)); }

}  // namespace forms
