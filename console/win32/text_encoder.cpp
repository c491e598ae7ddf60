// SPDX-License-Identifier: MIT
// On Windows the texts stay in UTF-8 up to the console's own write, which takes UTF-16.
#include "console/text_encoder.hpp"

namespace console {

// Never made: no charset to convert to.
struct TextEncoder::Converter {};

TextEncoder::TextEncoder(std::string_view) {}

TextEncoder::~TextEncoder() = default;

std::string TextEncoder::encode(std::string_view utf8) const { return std::string(utf8); }

}  // namespace console
