// SPDX-License-Identifier: MIT
#include "console/character_widths.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include "console/text_encoder.hpp"

namespace console {
namespace {

// iconv_open returns this same value when it fails, so a charset iconv does not know is decoded as
// UTF-8 too.
const iconv_t kNoDecoder = reinterpret_cast<iconv_t>(-1);
constexpr char32_t kReplacement = 0xFFFD;

// Also 1 for bytes that can start no character (0x80 to 0xC1, 0xF5 and up); the caller tells them
// from ASCII by their value.
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// One character from the front of `text`, which it leaves after it.
char32_t next_utf8(std::string_view& text) {
    // Needs a text that is not empty.
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = utf8_length(lead);
    if (lead < 0x80 || length == 1 || text.size() < length) {
        text.remove_prefix(1);
        return lead < 0x80 ? lead : kReplacement;
    }
    // The mask keeps the lead's payload bits: for E4 B8 AD it is 0x0F, and the code grows from 0x4
    // over 0x138 to 0x4E2D.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t at = 1; at < length; ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0) != 0x80) {
            // Only the lead is dropped, as the byte that broke the sequence may start a character
            // itself: C3 41 gives U+FFFD, then 'A'.
            text.remove_prefix(1);
            return kReplacement;
        }
        code = (code << 6) | (byte & 0x3F);
    }
    text.remove_prefix(length);
    return code;
}

}  // namespace

struct CharacterWidths::System {
    iconv_t decoder;
    locale_t unicode;
};

CharacterWidths::CharacterWidths(std::string_view codeset, bool utf8)
    : system_(new System{
          .decoder = utf8 ? kNoDecoder : iconv_open("UCS-4LE", std::string(codeset).c_str()),
          // A UTF-8 terminal under a locale of another charset (the C locale's) takes its widths
          // from the C library's own UTF-8 locale; otherwise the locale knows the charset's.
          .unicode = utf8 && !is_utf8_codeset(nl_langinfo(CODESET))
                         ? newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})
                         : locale_t{}}) {}

CharacterWidths::~CharacterWidths() {
    if (system_->decoder != kNoDecoder) iconv_close(system_->decoder);
    if (system_->unicode != locale_t{}) freelocale(system_->unicode);
    delete system_;
}

std::u32string CharacterWidths::code_points(std::string_view text) const {
    std::u32string codes;
    const iconv_t decoder = system_->decoder;
    if (decoder == kNoDecoder) {
        while (!text.empty()) codes += next_utf8(text);
        return codes;
    }
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    while (in_left > 0) {
        unsigned char out[4];
        char* to = reinterpret_cast<char*>(out);
        std::size_t to_left = sizeof out;
        const std::size_t result = iconv(decoder, &in, &in_left, &to, &to_left);
        if (to_left == 0) {
            codes += static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        } else if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            codes += kReplacement;
            ++in;
            --in_left;
        }
    }
    return codes;
}

int CharacterWidths::width_of(char32_t code_point) const {
    if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) return -1;
    const locale_t unicode = system_->unicode;
    const locale_t before = unicode == locale_t{} ? locale_t{} : uselocale(unicode);
    const int width = wcwidth(static_cast<wchar_t>(code_point));
    if (before != locale_t{}) uselocale(before);
    // What the table does not know, a terminal shows as one replacement character.
    return width < 0 ? 1 : width;
}

}  // namespace console
