// SPDX-License-Identifier: MIT
#include "console/text_encoder.hpp"

#include <iconv.h>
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

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// Whether `converter` turns all of `utf8` into its charset.
bool converts(iconv_t converter, std::string_view utf8) {
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    return iconv(converter, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1) &&
           in_left == 0;
}

}  // namespace

struct TextEncoder::Converter {
    iconv_t to_charset;
};

bool is_utf8_codeset(std::string_view codeset) {
    const std::string name(codeset);
    return strcasecmp(name.c_str(), "UTF-8") == 0 || strcasecmp(name.c_str(), "UTF8") == 0;
}

TextEncoder::TextEncoder(std::string_view codeset) {
    if (is_utf8_codeset(codeset) || is_ascii(codeset)) return;
    iconv_t converter = iconv_open(std::string(codeset).c_str(), "UTF-8");
    if (converter != kNoIconv && !converts(converter, kCyrillic)) {
        iconv_close(converter);
        converter = iconv_open((std::string(codeset) + "//TRANSLIT").c_str(), "UTF-8");
    }
    if (converter != kNoIconv) converter_ = new Converter{converter};
}

TextEncoder::~TextEncoder() {
    if (converter_ == nullptr) return;
    iconv_close(converter_->to_charset);
    delete converter_;
}

std::string TextEncoder::encode(std::string_view utf8) const {
    if (converter_ == nullptr) return std::string(utf8);
    const iconv_t converter = converter_->to_charset;
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    while (in_left > 0) {
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const std::size_t result = iconv(converter, &in, &in_left, &to, &to_left);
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

}  // namespace console
