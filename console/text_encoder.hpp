// SPDX-License-Identifier: MIT
#pragma once
// Shows the program's texts (written in UTF-8) in the terminal's charset: UTF-8 as it is,
// charsets that hold Cyrillic (CP866, KOI8-R, CP1251, ISO-8859-5, ...) through iconv, another
// charset (ISO-8859-1, ...) transliterated, with "?" for what it cannot show, since UTF-8 bytes
// would act as its controls; the C locale's ASCII, and a charset iconv does not know, as UTF-8.
// On Windows the console is written in UTF-16, from UTF-8: the texts go as they are.

#include <string>
#include <string_view>

namespace console {

// Whether a charset's name (as nl_langinfo(CODESET) gives it) names UTF-8.
bool is_utf8_codeset(std::string_view codeset);

class TextEncoder {
  public:
    // For the charset named by nl_langinfo(CODESET).
    explicit TextEncoder(std::string_view codeset);
    ~TextEncoder();
    TextEncoder(const TextEncoder&) = delete;
    TextEncoder& operator=(const TextEncoder&) = delete;

    std::string encode(std::string_view utf8) const;
    // Whether the terminal is taken to speak UTF-8, for its input as for its output.
    bool utf8() const { return converter_ == nullptr; }

  private:
    // The system's converter to the charset; none where UTF-8 goes as it is.
    struct Converter;

    Converter* converter_ = nullptr;
};

}  // namespace console
