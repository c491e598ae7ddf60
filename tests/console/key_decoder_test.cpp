// SPDX-License-Identifier: MIT
#include "console/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

// Runs a table of input bytes through the key decoder and compares the keys that come out. A row
// gives its bytes in chunks, as separate reads would deliver them, and may end with a timeout that
// makes the decoder give up what it still holds. One test body serves all the rows, with a new
// decoder for each, so no state passes from row to row. When the keys differ, the printer at the
// end shows them with their unprintable bytes in hex.
constexpr int kQuit = 0x1C;

struct DecoderCase {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    std::vector<std::string> chunks;  // fed one after the other
    bool expire = false;              // no further byte comes in time after the last chunk
    // The keys of all chunks and of the timeout together, in order; which chunk completed a key is
    // not recorded.
    std::vector<Key> keys;
    // Rows that leave this out decode UTF-8 and take byte 0x1C as the break key.
    KeyDecoderSettings settings{.utf8 = true, .break_byte = kQuit};
};

const std::string kEsc = "\x1b";
// Built by count, because a literal "\0" converted to a string ends at its first zero byte and
// would come out empty. For the same reason rows join it with + instead of writing the zero inside
// a literal.
const std::string kZero(1, '\0');

// The mouse rows follow the terminal encodings, where button, column and row each have 32 added.
// Column 250 becomes 282, which is U+011A and so the bytes C4 9A in UTF-8; row 3 becomes 35, the
// character "#". The SGR rows carry the plain decimal 250 instead.
std::vector<DecoderCase> decoder_cases() {
    // With UTF-8 off, D0 B6 must give two keys, though the same bytes are the one letter "ж" in
    // the default settings.
    const KeyDecoderSettings single_byte{.utf8 = false, .break_byte = kQuit};
    // No byte has the value -1, so 0x1C comes out as an ordinary character.
    const KeyDecoderSettings no_break{.utf8 = true, .break_byte = -1};
    // 43 bytes: Esc, "[", forty digits and the final "A". The row tests the cut only while
    // kMaxSequence is below 43.
    const std::string long_csi = kEsc + "[" + std::string(40, '1') + "A";
    return {
        {"PlainCharacters",
         {"a \r\n"},
         false,
         {character("a"), character(" "), character("\r"), character("\n")}},
        {"ControlBytesAreCharacters",
         {"\x03\x08\x7f"},
         false,
         {character("\x03"), character("\x08"), character("\x7f")}},
        {"CsiArrow", {kEsc + "[A"}, false, {extended(kEsc + "[A")}},
        {"CsiWithParameters",
         {kEsc + "[1;5C" + kEsc + "[15~"},
         false,
         {extended(kEsc + "[1;5C"), extended(kEsc + "[15~")}},
        {"Ss3FunctionKey",
         {kEsc + "OP" + kEsc + "O2Q"},
         false,
         {extended(kEsc + "OP"), extended(kEsc + "O2Q")}},
        {"LinuxConsoleFunctionKey", {kEsc + "[[A"}, false, {extended(kEsc + "[[A")}},
        {"AltLetter", {kEsc + "x"}, false, {extended(kEsc + "x")}},
        {"AltCyrillicLetter", {kEsc + "ж"}, false, {extended(kEsc + "ж")}},
        {"SequenceSplitOverReads", {kEsc, "[", "2", "~"}, false, {extended(kEsc + "[2~")}},
        {"LoneEscOnTimeout", {kEsc}, true, {character(kEsc)}},
        {"EscEscThenTimeout", {kEsc + kEsc}, true, {character(kEsc), character(kEsc)}},
        {"EscBeforeSequence",
         {kEsc + kEsc + "[B"},
         false,
         {character(kEsc), extended(kEsc + "[B")}},
        {"UnfinishedCsiOnTimeout", {kEsc + "[1"}, true, {extended(kEsc + "[1")}},
        {"ControlByteEndsCsi", {kEsc + "[1\r"}, false, {extended(kEsc + "[1"), character("\r")}},
        {"OverlongSequenceIsCut",
         {long_csi},
         false,
         [&] {
             // The first kMaxSequence bytes form one extended key, although no final byte has come
             // yet.
             std::vector<Key> keys{extended(long_csi.substr(0, KeyDecoder::kMaxSequence))};
             // After the cut the decoder is back in plain text, so the remaining digits and the
             // "A" are a character each, 43 - kMaxSequence keys in all.
             for (std::size_t at = KeyDecoder::kMaxSequence; at < long_csi.size(); ++at)
                 keys.push_back(character(long_csi.substr(at, 1)));
             return keys;
         }()},
        {"Utf8Characters",
         {"жx€😀"},
         false,
         {character("ж"), character("x"), character("€"), character("😀")}},
        {"Utf8SplitOverReads", {"\xd0", "\xb6"}, false, {character("ж")}},
        {"BrokenUtf8BytesStandAlone",
         {"\xd0"
          "a\x80\xff"},
         false,
         {character("\xd0"), character("a"), character("\x80"), character("\xff")}},
        {"UnfinishedUtf8OnTimeout", {"\xe2\x82"}, true, {character("\xe2"), character("\x82")}},
        {"SingleByteCharsetKeepsBytesApart",
         {"\xd0\xb6"},
         false,
         {character("\xd0"), character("\xb6")},
         single_byte},
        // Application keypad mode: the keypad's keys type what they show, Enter is Enter.
        {"KeypadEnterIsEnter", {kEsc + "OM"}, false, {character("\r")}},
        {"KeypadDigits",
         {kEsc + "Op" + kEsc + "Ou" + kEsc + "Oy"},
         false,
         {character("0"), character("5"), character("9")}},
        {"KeypadSigns",
         {kEsc + "Oj" + kEsc + "Ok" + kEsc + "Ol" + kEsc + "Om" + kEsc + "On" + kEsc + "Oo"},
         false,
         {character("*"), character("+"), character(","), character("-"), character("."),
          character("/")}},
        {"KeypadEnterSplitOverReads", {kEsc, "O", "M"}, false, {character("\r")}},
        // Numeric keypad mode sends the characters themselves, and a line feed for Enter.
        {"NumericKeypadKeys", {"5+\n"}, false, {character("5"), character("+"), character("\n")}},
        {"SsThreeWithModifierStaysExtended", {kEsc + "O5M"}, false, {extended(kEsc + "O5M")}},
        {"UnfinishedSsThreeOnTimeout", {kEsc + "O"}, true, {extended(kEsc + "O")}},
        // A click and its release, as a terminal left reporting the mouse sends them.
        {"X10MouseReportsAreOneKeyEach",
         {kEsc + "[M B+" + kEsc + "[M#B+"},
         false,
         {extended(kEsc + "[M B+"), extended(kEsc + "[M#B+")}},
        {"X10MouseReportSplitOverReads",
         {kEsc + "[", "M", " \xff", "+a"},
         false,
         {extended(kEsc + "[M \xff+"), character("a")}},
        {"X10MouseReportCutByAControl",
         {kEsc + "[M \r"},
         false,
         {extended(kEsc + "[M "), character("\r")}},
        {"UnfinishedX10MouseReportOnTimeout", {kEsc + "[M "}, true, {extended(kEsc + "[M ")}},
        {"SgrMouseReportsAreOneKeyEach",
         {kEsc + "[<0;34;3M" + kEsc + "[<0;34;3m"},
         false,
         {extended(kEsc + "[<0;34;3M"), extended(kEsc + "[<0;34;3m")}},
        // A click and its release at column 250 in each encoding a terminal has for it.
        {"NormalMouseReportsBeyondTheLargestColumnCarryAZero",
         {kEsc + "[M " + kZero + "#" + kEsc + "[M#" + kZero + "#a"},
         false,
         {extended(kEsc + "[M " + kZero + "#"), extended(kEsc + "[M#" + kZero + "#"),
          character("a")}},
        {"Utf8MouseReportsCarryTwoByteValues",
         {kEsc + "[M \xc4\x9a#" + kEsc + "[M#\xc4\x9a#a"},
         false,
         {extended(kEsc + "[M \xc4\x9a#"), extended(kEsc + "[M#\xc4\x9a#"), character("a")}},
        {"Utf8MouseReportSplitOverReads",
         {kEsc + "[M \xc4", "\x9a\xc2", "\x84", "a"},
         false,
         {extended(kEsc + "[M \xc4\x9a\xc2\x84"), character("a")}},
        {"SgrMouseReportsBeyondTheLargestColumn",
         {kEsc + "[<0;250;3M" + kEsc + "[<0;250;3m"},
         false,
         {extended(kEsc + "[<0;250;3M"), extended(kEsc + "[<0;250;3m")}},
        {"UrxvtMouseReportsAreOneKeyEach",
         {kEsc + "[32;250;3M" + kEsc + "[35;250;3M"},
         false,
         {extended(kEsc + "[32;250;3M"), extended(kEsc + "[35;250;3M")}},
        // In the normal encoding a byte that could lead a two-byte value is a value alone.
        {"NormalMouseReportWithAHighColumn",
         {kEsc + "[M \xc5#a"},
         false,
         {extended(kEsc + "[M \xc5#"), character("a")}},
        {"NormalMouseReportEndingInAHighRow",
         {kEsc + "[M !\xc5", "a"},
         false,
         {extended(kEsc + "[M !\xc5"), character("a")}},
        {"MouseReportEndingInAHighRowOnTimeout",
         {kEsc + "[M !\xc5"},
         true,
         {extended(kEsc + "[M !\xc5")}},
        {"QuitKeyIsBreak", {"a\x1c"}, false, {character("a"), break_key()}},
        {"QuitKeyInsideSequenceIsBreak", {kEsc + "[1\x1c"}, false, {break_key()}},
        {"NoQuitKeyNoBreak", {"\x1c"}, false, {character("\x1c")}, no_break},
    };
}

class KeyDecoderTest : public testing::TestWithParam<DecoderCase> {};

TEST_P(KeyDecoderTest, DecodesKeys) {
    const DecoderCase& row = GetParam();
    KeyDecoder decoder(row.settings);
    std::vector<Key> keys;
    // Feeding appends to the same vector, so a sequence split over chunks must still give a single
    // key: Esc, "[", "2", "~" ends as one extended key.
    for (const std::string& chunk : row.chunks) decoder.feed(chunk, keys);
    if (row.expire) {
        // Input such as a lone Esc may still grow into a sequence, so the decoder has to report
        // that it is holding bytes before the timeout is played.
        EXPECT_TRUE(decoder.waiting());
        decoder.expire(keys);
    }
    // Holds for both kinds of row: complete input leaves nothing pending, and a timeout empties
    // what was.
    EXPECT_FALSE(decoder.waiting());
    EXPECT_EQ(keys, row.keys);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyDecoderTest, testing::ValuesIn(decoder_cases()),
                         [](const testing::TestParamInfo<DecoderCase>& info) {
                             // Names each test after its row; by default googletest would number
                             // them.
                             return std::string(info.param.name);
                         });

}  // namespace

// Stands outside the unnamed namespace because googletest finds it by argument-dependent lookup,
// which does not search unnamed namespaces.
void PrintTo(const Key& key, std::ostream* out) {
    // Indexed by the value of the key's kind, so the order here must match the order of the
    // enumerators.
    static constexpr const char* kKinds[] = {"character", "extended", "break"};
    *out << kKinds[static_cast<int>(key.kind)] << " \"";
    for (const char byte : key.bytes) {
        // Where char is signed, a byte such as D0 is negative and would give a negative index into
        // the hex digits below.
        const auto code = static_cast<unsigned char>(byte);
        // Printable ASCII is shown as it is; DEL, 0x7F, falls outside and is escaped. Esc, 0x1B,
        // splits into 1 and 11 and prints as \x1b.
        if (code >= 0x20 && code < 0x7F) {
            *out << byte;
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            *out << "\\x" << kHex[code >> 4] << kHex[code & 0xF];
        }
    }
    *out << '"';
}

}  // namespace console
