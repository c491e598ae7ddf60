// SPDX-License-Identifier: MIT
#include "console/win32/key_records.hpp"

#include <algorithm>

namespace console::win32 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_utf8(char32_t code, std::string& bytes) {
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | code >> 6);
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += static_cast<char>(0xE0 | code >> 12);
        bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | code >> 18);
        bytes += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Keys that type nothing of their own: shifts, locks, the Windows keys, and Ctrl-Break, which
// the console hands over as a control event.
bool types_nothing(std::uint16_t key) {
    switch (key) {
        case vk::kCancel:
        case vk::kShift:
        case vk::kControl:
        case vk::kMenu:
        case vk::kCapital:
        case vk::kNumLock:
        case 0x91:  // Scroll Lock
        case 0x13:  // Pause
        case 0x5B:  // the left Windows key
        case 0x5C:  // the right one
            return true;
        default:
            return key >= 0xA0 && key <= 0xA5;  // the left and right shifts, Ctrls and Alts
    }
}

// Alt with a key, as a terminal sends it: Esc before the key. AltGr, which comes as Ctrl and the
// right Alt, types the layout's characters instead.
bool with_alt_alone(std::uint32_t state) {
    const bool alt = (state & (control::kLeftAlt | control::kRightAlt)) != 0;
    const bool ctrl = (state & (control::kLeftCtrl | control::kRightCtrl)) != 0;
    return alt && !ctrl;
}

}  // namespace

void KeyRecords::feed(const KeyRecord& record, std::string& bytes) {
    const bool composed = !record.key_down && record.virtual_key == vk::kMenu;
    if (!record.key_down && !composed) return;
    if (!composed && types_nothing(record.virtual_key)) return;
    std::string typed;
    if (record.character == 0) {
        if (composed) return;
        typed = "\x1b[" + std::to_string(record.virtual_key) + "~";
    } else if (is_high_surrogate(record.character)) {
        high_surrogate_ = record.character;
        return;
    } else {
        char32_t code = record.character;
        if (is_low_surrogate(code)) {
            code = high_surrogate_ != 0
                       ? 0x10000 + ((char32_t{high_surrogate_} - 0xD800) << 10) + (code - 0xDC00)
                       : kReplacement;
        }
        if (!composed && with_alt_alone(record.control_state)) typed = "\x1b";
        append_utf8(code, typed);
    }
    high_surrogate_ = 0;
    for (unsigned time = 0; time < std::max<unsigned>(record.repeat_count, 1); ++time) {
        bytes += typed;
    }
}

}  // namespace console::win32
