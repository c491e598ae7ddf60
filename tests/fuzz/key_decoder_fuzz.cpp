// SPDX-License-Identifier: MIT
// Arbitrary terminal input through the key decoder: every byte ends up in exactly one key,
// except what the break key drops and the keypad's own sequences, which become the character
// the key shows; keys have the shapes the console relies on; and where the bytes are split into
// reads changes nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.hpp"
#include "console/key_decoder.hpp"
#include "tests/fuzz/key_stream.hpp"

namespace {

using console::Key;
using console::KeyDecoder;
using console::KeyKind;
using fuzz::require;

constexpr unsigned char kEsc = 0x1B;

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

void check_shape(const Key& key, const console::KeyDecoderSettings& settings) {
    switch (key.kind) {
        case KeyKind::Break:
            require(key.bytes.empty(), "the break key carries no bytes");
            require(settings.break_byte >= 0, "a break only where the terminal has a quit key");
            return;
        case KeyKind::Character:
            require(!key.bytes.empty() && key.bytes.size() <= 4, "a character has 1 to 4 bytes");
            if (key.bytes.size() > 1) {
                require(settings.utf8, "multi-byte characters only on a UTF-8 terminal");
                require(std::all_of(key.bytes.begin() + 1, key.bytes.end(), is_continuation),
                        "a multi-byte character is a lead byte and continuation bytes");
            }
            return;
        case KeyKind::Extended:
            require(key.bytes.size() >= 2 && key.bytes.size() <= KeyDecoder::kMaxSequence,
                    "an extended key is 2 to kMaxSequence bytes");
            require(static_cast<unsigned char>(key.bytes[0]) == kEsc,
                    "an extended key starts with Esc");
            return;
    }
}

std::vector<Key> decode_in_reads_of(const std::string& bytes, std::size_t read_size,
                                    const console::KeyDecoderSettings& settings) {
    KeyDecoder decoder(settings);
    std::vector<Key> keys;
    for (std::size_t at = 0; at < bytes.size(); at += read_size) {
        decoder.feed(std::string_view(bytes).substr(at, read_size), keys);
    }
    decoder.expire(keys);
    return keys;
}

// The input with each keypad sequence (ESC O and one of M, j to y, with no pause within it) as
// the character it types.
std::string with_keypad_typed(const fuzz::KeyStream& stream) {
    static constexpr std::string_view kKeypadFinals = "Mjklmnopqrstuvwxy";
    static constexpr std::string_view kTyped = "\r*+,-./0123456789";
    std::string bytes;
    std::vector<bool> pause_after;
    for (const fuzz::Burst& burst : stream.bursts) {
        bytes += burst.bytes;
        pause_after.resize(bytes.size(), false);
        // An empty burst's pause still comes, after the bytes before it.
        if (burst.pause_after && !bytes.empty()) pause_after.back() = true;
    }
    std::string typed;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const bool keypad = at + 2 < bytes.size() && bytes[at] == '\x1b' && bytes[at + 1] == 'O' &&
                            !pause_after[at] && !pause_after[at + 1] &&
                            kKeypadFinals.find(bytes[at + 2]) != std::string_view::npos;
        if (keypad) {
            typed += kTyped[kKeypadFinals.find(bytes[at + 2])];
            at += 2;
        } else {
            typed += bytes[at];
        }
    }
    return typed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::KeyStream stream = fuzz::key_stream(data, size);
    const std::string bytes = stream.all_bytes();
    const std::vector<Key> keys = fuzz::keys_of(stream);

    std::string carried;
    std::size_t breaks = 0;
    for (const Key& key : keys) {
        check_shape(key, stream.settings);
        carried += key.bytes;
        if (key.kind == KeyKind::Break) ++breaks;
    }
    const auto break_bytes = static_cast<std::size_t>(
        stream.settings.break_byte < 0 ? 0
                                       : std::count(bytes.begin(), bytes.end(),
                                                    static_cast<char>(stream.settings.break_byte)));
    require(breaks == break_bytes, "one break key for each quit key byte");
    if (break_bytes == 0) {
        require(carried == with_keypad_typed(stream), "every byte is in exactly one key, in order");
    }

    require(decode_in_reads_of(bytes, 1, stream.settings) ==
                decode_in_reads_of(bytes, bytes.size() + 1, stream.settings),
            "keys do not depend on how the bytes are split into reads");
    return 0;
}
