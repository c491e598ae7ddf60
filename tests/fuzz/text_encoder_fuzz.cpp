// SPDX-License-Identifier: MIT
// Arbitrary text, well-formed UTF-8 or not, through the text encoder for each kind of terminal
// charset, checked against what the terminal must show: a UTF-8 terminal (and the C locale's, and
// one whose charset iconv does not know) gets the bytes as they are; a charset that holds Cyrillic
// gets each character it holds, and one "?" for each it lacks or that is no character, all of it
// bytes that read back as text; a transliterated charset gets every ASCII byte of the text in order
// and no control the text did not hold. Everywhere, text cut into two writes before a character's
// first byte shows as it does whole.

#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/text_encoder.hpp"
#include "tests/fuzz/require.hpp"

namespace {

using fuzz::require;

enum class Shown { as_is, exactly, transliterated };

struct Charset {
    const char* codeset;
    Shown shown;
};

constexpr Charset kCharsets[] = {
    {"UTF-8", Shown::as_is},           {"ANSI_X3.4-1968", Shown::as_is},
    {"NO-SUCH-CHARSET", Shown::as_is}, {"KOI8-R", Shown::exactly},
    {"CP866", Shown::exactly},         {"CP1251", Shown::exactly},
    {"ISO-8859-5", Shown::exactly},    {"ISO-8859-1", Shown::transliterated},
};
constexpr std::size_t kCount = std::size(kCharsets);

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at the start of `text` (no overlong form, no
// surrogate, nothing past U+10FFFF), or 0 where none starts.
std::size_t character_length(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // what the second byte may be
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t at = 2; at < length; ++at) {
        if (!is_continuation(byte(at))) return 0;
    }
    return length;
}

// Converts with iconv and says whether all of it converted.
bool convert(iconv_t converter, std::string_view text, std::string& out) {
    out.clear();
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    while (in_left > 0) {
        char buffer[64];
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const std::size_t result = iconv(converter, &in, &in_left, &to, &to_left);
        out.append(buffer, to);
        if (result == static_cast<std::size_t>(-1) && to != buffer) continue;
        if (result == static_cast<std::size_t>(-1)) return false;
    }
    return true;
}

// A charset that holds Cyrillic, in both directions.
struct Exact {
    iconv_t to_charset;
    iconv_t from_charset;

    explicit Exact(const char* codeset)
        : to_charset(iconv_open(codeset, "UTF-8")), from_charset(iconv_open("UTF-8", codeset)) {}

    // What the terminal should get: each character the charset holds as it converts alone (some
    // invisible ones, as the language tags, to nothing), one "?" for each other.
    std::string expected(std::string_view text) const {
        std::string shown;
        std::string converted;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t length = character_length(text.substr(at));
            if (length > 0 && convert(to_charset, text.substr(at, length), converted)) {
                shown += converted;
                at += length;
                continue;
            }
            // What cannot be shown, and the continuation bytes after its first byte, is one "?".
            shown += '?';
            ++at;
            while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
        }
        return shown;
    }

    void read_back(std::string_view bytes) const {
        std::string text;
        require(convert(from_charset, bytes, text), "what is sent reads back as text");
    }
};

bool is_control(unsigned char byte, bool latin1) {
    return byte < 0x20 || byte == 0x7F || (latin1 && byte >= 0x80 && byte <= 0x9F);
}

// The controls of the text: C0 and DEL, and the characters U+0080 to U+009F.
std::size_t controls_of_text(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (is_control(byte, false)) ++count;
        if (byte == 0xC2 && character_length(text.substr(at)) == 2 &&
            static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
            ++count;
        }
    }
    return count;
}

void check_transliterated(std::string_view text, const std::string& shown) {
    std::string ascii;
    for (const char byte : text) {
        if (static_cast<unsigned char>(byte) < 0x80) ascii += byte;
    }
    std::size_t found = 0;
    for (const char byte : shown) {
        if (found < ascii.size() && byte == ascii[found]) ++found;
    }
    require(found == ascii.size(), "every ASCII byte of the text is shown, in order");
    const auto controls =
        static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](char byte) {
            return is_control(static_cast<unsigned char>(byte), true);
        }));
    require(controls <= controls_of_text(text), "no control is shown that the text did not hold");
}

}  // namespace

// The input: a byte that chooses the charset, one that says where the text is cut in two, then
// the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const console::TextEncoder* encoders[kCount];
    static const Exact* exact[kCount];
    const std::size_t choice = data[0] % kCount;
    const Charset& charset = kCharsets[choice];
    if (encoders[choice] == nullptr) {
        encoders[choice] = new console::TextEncoder(charset.codeset);
        if (charset.shown == Shown::exactly) exact[choice] = new Exact(charset.codeset);
    }
    const console::TextEncoder& encoder = *encoders[choice];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string shown = encoder.encode(text);
    switch (charset.shown) {
        case Shown::as_is:
            require(encoder.utf8(), "this terminal is taken to speak UTF-8");
            require(shown == text, "a UTF-8 terminal gets the text as it is");
            break;
        case Shown::exactly:
            require(shown == exact[choice]->expected(text),
                    "each character the charset holds is shown, one ? for each other");
            exact[choice]->read_back(shown);
            break;
        case Shown::transliterated:
            check_transliterated(text, shown);
            break;
    }
    const std::size_t cut = data[1] * (text.size() + 1) / 256;
    if (cut == text.size() || !is_continuation(static_cast<unsigned char>(text[cut]))) {
        require(encoder.encode(text.substr(0, cut)) + encoder.encode(text.substr(cut)) == shown,
                "text cut before a character's first byte shows as it does whole");
    }
    return 0;
}
