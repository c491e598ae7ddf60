// SPDX-License-Identifier: MIT
// The widths of characters and texts, from the code points and widths each system gives.
#include "console/character_widths.hpp"

namespace console {

int CharacterWidths::width(std::string_view character) const {
    const std::u32string codes = code_points(character);
    return codes.empty() ? 1 : width_of(codes[0]);
}

std::size_t CharacterWidths::columns(std::string_view text) const {
    std::size_t columns = 0;
    for (const char32_t code : code_points(text)) {
        const int width = width_of(code);
        if (width > 0) columns += static_cast<std::size_t>(width);
    }
    return columns;
}

}  // namespace console
