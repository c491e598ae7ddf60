// SPDX-License-Identifier: MIT
#pragma once
// The Windows console's key records as the bytes a terminal would send for them, for the key
// decoder: an ordinary key as its character in UTF-8, an extended key (arrows, function keys,
// the keypad's navigation keys, Alt with a key) as one escape sequence, which the decoder takes
// as one extended key, as DOS gave them as 0 and a second code. A key released, and a shift or
// lock key alone, types nothing, but Alt released after a code on the keypad types its character.
// Pure: the fields of KEY_EVENT_RECORD in, bytes out, so that it is tested on every system.

#include <cstdint>
#include <string>

namespace console::win32 {

// The fields of a KEY_EVENT_RECORD that say what was typed.
struct KeyRecord {
    bool key_down = true;
    std::uint16_t repeat_count = 1;
    std::uint16_t virtual_key = 0;
    char16_t character = 0;  // UTF-16: a character beyond the BMP comes as two records
    std::uint32_t control_state = 0;
};

// The values of the console's API that the records carry.
namespace vk {
inline constexpr std::uint16_t kCancel = 0x03;  // Ctrl-Break: a control event, not a key
inline constexpr std::uint16_t kReturn = 0x0D;
inline constexpr std::uint16_t kShift = 0x10;
inline constexpr std::uint16_t kControl = 0x11;
inline constexpr std::uint16_t kMenu = 0x12;  // Alt
inline constexpr std::uint16_t kCapital = 0x14;
inline constexpr std::uint16_t kLeft = 0x25;
inline constexpr std::uint16_t kF1 = 0x70;
inline constexpr std::uint16_t kNumLock = 0x90;
}  // namespace vk
namespace control {
inline constexpr std::uint32_t kRightAlt = 0x01;
inline constexpr std::uint32_t kLeftAlt = 0x02;
inline constexpr std::uint32_t kRightCtrl = 0x04;
inline constexpr std::uint32_t kLeftCtrl = 0x08;
inline constexpr std::uint32_t kShift = 0x10;
inline constexpr std::uint32_t kEnhanced = 0x100;
}  // namespace control

class KeyRecords {
  public:
    // Appends what `record` types to `bytes`.
    void feed(const KeyRecord& record, std::string& bytes);

  private:
    // The first half of a character beyond the BMP, waiting for its second record.
    char16_t high_surrogate_ = 0;
};

}  // namespace console::win32
