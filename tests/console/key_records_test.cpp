// SPDX-License-Identifier: MIT
// The Windows console's key records as the comparer takes them: through the bytes they type and
// the key decoder, as the console's twin reads them.
#include "console/win32/key_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_decoder.hpp"

namespace console::win32 {
namespace {

struct RecordCase {
    const char* name;
    std::vector<KeyRecord> records;
    std::vector<Key> keys;
};

KeyRecord down(std::uint16_t key, char16_t typed, std::uint32_t state = 0) {
    return {.key_down = true,
            .repeat_count = 1,
            .virtual_key = key,
            .character = typed,
            .control_state = state};
}

KeyRecord up(std::uint16_t key, char16_t typed, std::uint32_t state = 0) {
    KeyRecord record = down(key, typed, state);
    record.key_down = false;
    return record;
}

constexpr std::uint16_t kKeyA = 'A';
constexpr std::uint16_t kKeyC = 'C';
constexpr std::uint16_t kKeyX = 'X';
constexpr std::uint16_t kKeyQ = 'Q';
constexpr std::uint16_t kUp = vk::kLeft + 1;
constexpr std::uint16_t kEscape = 0x1B;

std::vector<RecordCase> record_cases() {
    const std::string esc = "\x1b";
    KeyRecord repeated = down(kKeyA, u'a');
    repeated.repeat_count = 3;
    return {
        {"LetterPressedAndReleased", {down(kKeyA, u'a'), up(kKeyA, u'a')}, {character("a")}},
        {"EnterAndTheKeypadsEnter",
         {down(vk::kReturn, u'\r'), down(vk::kReturn, u'\r', control::kEnhanced)},
         {character("\r"), character("\r")}},
        {"CtrlCIsAKey", {down(kKeyC, 0x03, control::kLeftCtrl)}, {character("\x03")}},
        {"CyrillicLetter",
         {down(vk::kShift, 0, control::kShift), down('Z', u'Я', control::kShift)},
         {character("Я")}},
        {"ArrowIsOneExtendedKey",
         {down(kUp, 0, control::kEnhanced), up(kUp, 0, control::kEnhanced)},
         {extended(esc + "[38~")}},
        {"FunctionKeyIsExtended", {down(vk::kF1, 0)}, {extended(esc + "[112~")}},
        {"ShiftsAndLocksAloneTypeNothing",
         {down(vk::kShift, 0, control::kShift), down(vk::kControl, 0, control::kLeftCtrl),
          down(vk::kMenu, 0, control::kLeftAlt), down(vk::kCapital, 0),
          down(vk::kNumLock, 0, control::kEnhanced)},
         {}},
        {"CtrlBreakIsAControlEventNotAKey",
         {down(vk::kCancel, 0x03, control::kLeftCtrl | control::kEnhanced)},
         {}},
        {"AltWithALetterIsExtended", {down(kKeyX, u'x', control::kLeftAlt)}, {extended(esc + "x")}},
        {"AltGrTypesTheLayoutsCharacter",
         {down(kKeyQ, u'@', control::kRightAlt | control::kLeftCtrl)},
         {character("@")}},
        {"AltReleasedAfterAKeypadCode",
         {down(vk::kMenu, 0, control::kLeftAlt), up(vk::kMenu, u'Д')},
         {character("Д")}},
        {"CharacterBeyondTheBmpFromTwoRecords",
         {down(0, 0xD83D), down(0, 0xDE00)},
         {character("\xF0\x9F\x98\x80")}},
        {"LoneLowSurrogateIsAReplacement", {down(0, 0xDC00)}, {character("\xEF\xBF\xBD")}},
        {"RepeatCountTypesThatMany", {repeated}, {character("a"), character("a"), character("a")}},
        {"EscAloneIsTheEscKey", {down(kEscape, 0x1B)}, {character(esc)}},
    };
}

class KeyRecordsTest : public testing::TestWithParam<RecordCase> {};

TEST_P(KeyRecordsTest, GiveTheComparersKeys) {
    const RecordCase& row = GetParam();
    KeyRecords records;
    std::string bytes;
    for (const KeyRecord& record : row.records) records.feed(record, bytes);
    KeyDecoder decoder({.utf8 = true, .break_byte = -1});
    std::vector<Key> keys;
    decoder.feed(bytes, keys);
    // No more records come: a lone Esc is the Esc key, as the console's wait decides.
    decoder.expire(keys);
    EXPECT_EQ(keys, row.keys);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyRecordsTest, testing::ValuesIn(record_cases()),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace console::win32
