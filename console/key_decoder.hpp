// SPDX-License-Identifier: MIT
#pragma once
// Turns the bytes a terminal sends into keys: characters (whole UTF-8 characters where the
// terminal speaks UTF-8), one extended key per CSI, SS3 or ESC + character sequence or mouse
// report (in every encoding: bytes, UTF-8, SGR, urxvt), and the break key. The keypad's own
// sequences (application keypad mode) are the characters its keys show, Enter a carriage return.
// Pure: bytes in, keys out; the caller owns the clock that decides a lone Esc.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.hpp"

namespace console {

struct KeyDecoderSettings {
    bool utf8 = true;     // group UTF-8 sequences into one character
    int break_byte = -1;  // the byte of the break key; -1 when the terminal has none
};

class KeyDecoder {
  public:
    explicit KeyDecoder(KeyDecoderSettings settings);

    // Appends the keys that `bytes` complete to `keys`.
    void feed(std::string_view bytes, std::vector<Key>& keys);
    // True while a started sequence or character waits for more bytes.
    bool waiting() const { return state_ != State::Ground; }
    // True while what waits is an Esc alone, which may be the Esc key itself.
    bool lone_escape() const { return state_ == State::Escape; }
    // No further byte came in time: a lone Esc is the Esc key, an unfinished sequence is taken
    // as it stands.
    void expire(std::vector<Key>& keys);

    // Longest escape sequence kept whole; a longer one is cut off as an extended key.
    static constexpr std::size_t kMaxSequence = 32;

  private:
    enum class State { Ground, Escape, Csi, LinuxFunction, Ss3, MouseReport, Utf8 };

    void take(unsigned char byte, std::vector<Key>& keys);
    void take_mouse_byte(unsigned char byte, std::vector<Key>& keys);
    void start_utf8(unsigned char byte, std::size_t continuation_bytes);
    void emit(std::vector<Key>& keys);
    void emit_ss3(std::vector<Key>& keys);
    void emit_bytes_singly(std::vector<Key>& keys);

    KeyDecoderSettings settings_;
    State state_ = State::Ground;
    std::string pending_;
    std::size_t utf8_missing_ = 0;
    bool utf8_after_escape_ = false;
    std::size_t mouse_values_missing_ = 0;
    // The report's last byte may be the first of a two-byte value.
    bool mouse_value_lead_ = false;
};

}  // namespace console
