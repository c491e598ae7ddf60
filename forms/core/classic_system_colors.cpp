// SPDX-License-Identifier: MIT
#include "forms/core/system_colors.hpp"

namespace forms {

// The classic light theme: buttons and dialogs on a light grey, black text.
TColor SystemColor(int index) {
    switch (index) {
        case kColorBtnFace:
            return RGB(240, 240, 240);
        case kColorWindowText:
        default:
            return RGB(0, 0, 0);
    }
}

}  // namespace forms
