// SPDX-License-Identifier: MIT
#pragma once
// What the fuzz targets make of their input: a terminal's settings and the bytes it sends, in
// bursts after each of which a pause may let an unfinished sequence expire. Shared by the key
// decoder and line editor targets.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.hpp"
#include "console/key_decoder.hpp"
#include "tests/fuzz/require.hpp"

namespace fuzz {

struct Burst {
    std::string_view bytes;
    bool pause_after = false;
};

struct KeyStream {
    console::KeyDecoderSettings settings;
    std::vector<Burst> bursts;

    std::string all_bytes() const {
        std::string bytes;
        for (const Burst& burst : bursts) bytes += burst.bytes;
        return bytes;
    }
};

// The first byte chooses the settings: bit 0 a UTF-8 terminal, bits 1 and 2 its quit key (none,
// Ctrl-\, Ctrl-] or DEL). Then bursts, each a header byte (the length in its low 7 bits, a pause
// after it in its high bit) and that many bytes.
inline KeyStream key_stream(const std::uint8_t* data, std::size_t size) {
    KeyStream stream;
    if (size == 0) return stream;
    constexpr int kQuitKeys[] = {-1, 0x1C, 0x1D, 0x7F};
    stream.settings = {.utf8 = (data[0] & 1) != 0, .break_byte = kQuitKeys[(data[0] >> 1) & 3]};
    for (std::size_t at = 1; at < size;) {
        const std::uint8_t header = data[at++];
        const std::size_t length = std::min<std::size_t>(header & 0x7F, size - at);
        stream.bursts.push_back(
            {{reinterpret_cast<const char*>(data + at), length}, (header & 0x80) != 0});
        at += length;
    }
    return stream;
}

// The keys a console gets from the stream; the user stops typing at its end.
inline std::vector<console::Key> keys_of(const KeyStream& stream) {
    console::KeyDecoder decoder(stream.settings);
    std::vector<console::Key> keys;
    for (const Burst& burst : stream.bursts) {
        decoder.feed(burst.bytes, keys);
        if (burst.pause_after) decoder.expire(keys);
    }
    decoder.expire(keys);
    require(!decoder.waiting(), "after a pause nothing waits for more bytes");
    return keys;
}

}  // namespace fuzz
