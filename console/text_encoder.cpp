// SPDX-License-Identifier: MIT
#include "console/text_encoder.hpp"

#include <strings.h>
#include <cerrno>

namespace console {
namespace {

// Every Cyrillic letter the texts may use: a charset that cannot show them all is not used.
constexpr std::string_view kCyrillic =
    "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";

// The C locale's charset: its terminal is most likely one that speaks UTF-8.
bool is_ascii(std::string_view codeset) {
    const std::string name(codeset);
    return strcasecmp(name.c_str(), "ANSI_X3.4-1968") == 0 ||
           strcasecmp(name.c_str(), "ASCII") == 0 || strcasecmp(name.c_str(), "US-ASCII") == 0;
}

}  // namespace

bool is_utf8_codeset(std::string_view codeset) {
    const std::string name(codeset);
    return strcasecmp(name.c_str(), "UTF-8") == 0 || strcasecmp(name.c_str(), "UTF8") == 0;
}

TextEncoder::TextEncoder(std::string_view codeset) {
    if (is_utf8_codeset(codeset) || is_ascii(codeset)) return;
    converter_ = iconv_open(std::string(codeset).c_str(), "UTF-8");
    if (converter_ == kNoConverter || converts(kCyrillic)) return;
    iconv_close(converter_);
    converter_ = iconv_open((std::string(codeset) + "//TRANSLIT").c_str(), "UTF-8");
}

TextEncoder::~TextEncoder() {
    if (converter_ != kNoConverter) iconv_close(converter_);
}

std::string TextEncoder::encode(std::string_view utf8) const {
    if (converter_ == kNoConverter) return std::string(utf8);
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    while (in_left > 0) {
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const std::size_t result = iconv(converter_, &in, &in_left, &to, &to_left);
        out.append(buffer, to);
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A character the charset lacks: show a stand-in and go on after it.
            out += '?';
            ++in;
            --in_left;
            while (in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                ++in;
                --in_left;
            }
        }
    }
    return out;
}

bool TextEncoder::converts(std::string_view utf8) const {
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    return iconv(converter_, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1) &&
           in_left == 0;
}

}  // namespace console
