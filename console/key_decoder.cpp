// SPDX-License-Identifier: MIT
#include "console/key_decoder.hpp"

namespace console {
namespace {

constexpr unsigned char kEsc = 0x1B;

// Continuation bytes a UTF-8 lead byte announces; 0 for a byte that starts no sequence.
std::size_t utf8_continuation_bytes(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return 1;
    if (byte >= 0xE0 && byte <= 0xEF) return 2;
    if (byte >= 0xF0 && byte <= 0xF4) return 3;
    return 0;
}

bool is_final_byte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// What a keypad key types when the terminal sends its own sequence, ESC O and this final byte;
// 0 for the other SS3 keys (F1 to F4, arrows).
char keypad_character(unsigned char final_byte) {
    if (final_byte >= 'p' && final_byte <= 'y') return static_cast<char>('0' + final_byte - 'p');
    switch (final_byte) {
        case 'M':
            return '\r';
        case 'j':
            return '*';
        case 'k':
            return '+';
        case 'l':
            return ',';
        case 'm':
            return '-';
        case 'n':
            return '.';
        case 'o':
            return '/';
        default:
            return 0;
    }
}

// The values after ESC [ M in a mouse report: button, column and row, each offset by 32.
constexpr std::size_t kMouseReportValues = 3;

// A lead byte of a mouse report's two-byte value in the terminal's UTF-8 mode, which carries
// values from 128 up; in the normal mode the same byte is a value of its own.
bool is_mouse_value_lead(unsigned char byte) { return byte >= 0xC2 && byte <= 0xDF; }

}  // namespace

KeyDecoder::KeyDecoder(KeyDecoderSettings settings) : settings_(settings) {}

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>& keys) {
    for (const char byte : bytes) take(static_cast<unsigned char>(byte), keys);
}

void KeyDecoder::expire(std::vector<Key>& keys) {
    switch (state_) {
        case State::Ground:
            return;
        case State::Escape:
            keys.push_back(character(pending_));
            break;
        case State::Utf8:
            if (!utf8_after_escape_) {
                emit_bytes_singly(keys);
                return;
            }
            keys.push_back(extended(pending_));
            break;
        case State::Csi:
        case State::LinuxFunction:
        case State::Ss3:
        case State::MouseReport:
            keys.push_back(extended(pending_));
            break;
    }
    pending_.clear();
    state_ = State::Ground;
}

void KeyDecoder::take(unsigned char byte, std::vector<Key>& keys) {
    if (settings_.break_byte == byte) {
        // Whatever was half typed goes with the break.
        pending_.clear();
        state_ = State::Ground;
        keys.push_back(break_key());
        return;
    }
    const std::size_t continuation = settings_.utf8 ? utf8_continuation_bytes(byte) : 0;
    switch (state_) {
        case State::Ground:
            if (byte == kEsc) {
                pending_.assign(1, static_cast<char>(byte));
                state_ = State::Escape;
            } else if (continuation > 0) {
                pending_.clear();
                utf8_after_escape_ = false;
                start_utf8(byte, continuation);
            } else {
                keys.push_back(character(std::string(1, static_cast<char>(byte))));
            }
            return;
        case State::Escape:
            if (byte == kEsc) {
                // Esc pressed twice: the first is a key of its own, the second may start a
                // sequence.
                keys.push_back(character(pending_));
            } else if (byte == '[') {
                pending_ += static_cast<char>(byte);
                state_ = State::Csi;
            } else if (byte == 'O') {
                pending_ += static_cast<char>(byte);
                state_ = State::Ss3;
            } else if (continuation > 0) {
                utf8_after_escape_ = true;
                start_utf8(byte, continuation);
            } else {
                pending_ += static_cast<char>(byte);
                emit(keys);
            }
            return;
        case State::Csi:
        case State::LinuxFunction:
        case State::Ss3: {
            if (state_ == State::Csi && pending_.size() == 2 && byte == '[') {
                // The Linux console's F1 to F5: ESC [ [ and one letter.
                pending_ += static_cast<char>(byte);
                state_ = State::LinuxFunction;
                return;
            }
            if (state_ == State::Csi && pending_.size() == 2 && byte == 'M') {
                // A mouse report of a terminal left reporting: its three values may be any
                // printable byte, or two, or a 0, so they are counted, not parsed.
                pending_ += static_cast<char>(byte);
                state_ = State::MouseReport;
                mouse_values_missing_ = kMouseReportValues;
                mouse_value_lead_ = false;
                return;
            }
            const bool inner = (state_ == State::Csi && byte >= 0x20 && byte <= 0x3F) ||
                               (state_ == State::Ss3 && byte >= 0x30 && byte <= 0x3F);
            if (!inner && !is_final_byte(byte)) {
                // A byte no sequence holds ends the sequence and counts on its own.
                emit(keys);
                take(byte, keys);
                return;
            }
            pending_ += static_cast<char>(byte);
            if (!inner && state_ == State::Ss3) {
                emit_ss3(keys);
            } else if (!inner || pending_.size() >= kMaxSequence) {
                emit(keys);
            }
            return;
        }
        case State::MouseReport:
            take_mouse_byte(byte, keys);
            return;
        case State::Utf8:
            if ((byte & 0xC0) != 0x80) {
                expire(keys);
                take(byte, keys);
                return;
            }
            pending_ += static_cast<char>(byte);
            if (--utf8_missing_ == 0) {
                if (utf8_after_escape_) {
                    emit(keys);
                } else {
                    keys.push_back(character(pending_));
                    pending_.clear();
                    state_ = State::Ground;
                }
            }
            return;
    }
}

void KeyDecoder::take_mouse_byte(unsigned char byte, std::vector<Key>& keys) {
    if (mouse_value_lead_) {
        mouse_value_lead_ = false;
        if ((byte & 0xC0) == 0x80) {
            // The second byte of a value in the UTF-8 mode.
            pending_ += static_cast<char>(byte);
            if (--mouse_values_missing_ == 0) emit(keys);
            return;
        }
        // The lead was a value of the normal mode; the byte starts the next one or follows.
        if (--mouse_values_missing_ == 0) {
            emit(keys);
            take(byte, keys);
            return;
        }
    }
    if (byte < 0x20 && byte != 0) {
        // No report holds a control but the 0 that stands for a place beyond the largest
        // value: the report is cut there, the byte counts alone.
        emit(keys);
        take(byte, keys);
        return;
    }
    pending_ += static_cast<char>(byte);
    if (is_mouse_value_lead(byte)) {
        mouse_value_lead_ = true;
    } else if (--mouse_values_missing_ == 0) {
        emit(keys);
    }
}

void KeyDecoder::start_utf8(unsigned char byte, std::size_t continuation_bytes) {
    pending_ += static_cast<char>(byte);
    utf8_missing_ = continuation_bytes;
    state_ = State::Utf8;
}

void KeyDecoder::emit(std::vector<Key>& keys) {
    keys.push_back(extended(pending_));
    pending_.clear();
    state_ = State::Ground;
}

void KeyDecoder::emit_ss3(std::vector<Key>& keys) {
    // Only the plain sequence is the keypad's; with a modifier in it, it stays an extended key.
    const char typed =
        pending_.size() == 3 ? keypad_character(static_cast<unsigned char>(pending_[2])) : 0;
    if (typed == 0) {
        emit(keys);
        return;
    }
    keys.push_back(character(std::string(1, typed)));
    pending_.clear();
    state_ = State::Ground;
}

void KeyDecoder::emit_bytes_singly(std::vector<Key>& keys) {
    // A broken UTF-8 sequence: each byte stays a character, so Backspace can take it away.
    for (const char byte : pending_) keys.push_back(character(std::string(1, byte)));
    pending_.clear();
    state_ = State::Ground;
}

}  // namespace console
