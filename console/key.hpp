// SPDX-License-Identifier: MIT
#pragma once
// A key as the keyboard hands it over: one character, one whole escape sequence, or the break key.

#include <string>

namespace console {

enum class KeyKind {
    Character,  // a printable or control character, in the terminal's charset
    Extended,   // an arrow, function or Alt key: the terminal's whole escape sequence
    Break,      // the terminal's quit key
};

struct Key {
    KeyKind kind = KeyKind::Character;
    std::string bytes;  // the character's bytes, or the whole sequence

    bool operator==(const Key&) const = default;

    // A single-byte character with this code.
    bool is(unsigned char code) const {
        return kind == KeyKind::Character && bytes.size() == 1 &&
               static_cast<unsigned char>(bytes[0]) == code;
    }
    // Carriage return (Enter, Ctrl-M). A line feed (Ctrl-J) is another control key.
    bool is_enter() const { return is('\r'); }
    // C0 controls and DEL; everything else is text.
    bool is_control() const {
        if (kind != KeyKind::Character || bytes.size() != 1) return false;
        const auto code = static_cast<unsigned char>(bytes[0]);
        return code < 0x20 || code == 0x7F;
    }
};

inline Key character(std::string bytes) { return {KeyKind::Character, std::move(bytes)}; }
inline Key extended(std::string bytes) { return {KeyKind::Extended, std::move(bytes)}; }
inline Key break_key() { return {KeyKind::Break, {}}; }

}  // namespace console
