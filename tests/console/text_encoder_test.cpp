// SPDX-License-Identifier: MIT
#include "console/text_encoder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

// Checks how UTF-8 text is turned into the bytes a terminal's charset wants. Each table row names
// a codeset, and the parameterized test builds an encoder from it, then compares both its UTF-8
// flag and the encoded sample. Two single tests add characters a charset lacks and a text much
// longer than the sample.
struct EncodingCase {
    const char* codeset;
    bool utf8;
    std::string shown;  // how "ФАЙЛ ENTER" reaches the terminal
};

class TextEncoderTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(TextEncoderTest, ShowsTextInTerminalCharset) {
    const EncodingCase& row = GetParam();
    const TextEncoder encoder(row.codeset);
    // The flag is also expected to be true for an unknown charset name and for ANSI_X3.4-1968,
    // whose rows expect the text unchanged.
    EXPECT_EQ(encoder.utf8(), row.utf8);
    EXPECT_EQ(encoder.encode("ФАЙЛ ENTER"), row.shown);
}

// Byte values from each charset's code table.
INSTANTIATE_TEST_SUITE_P(Table, TextEncoderTest,
                         testing::Values(EncodingCase{"UTF-8", true, "ФАЙЛ ENTER"},
                                         EncodingCase{"utf8", true, "ФАЙЛ ENTER"},
                                         EncodingCase{"IBM866", false, "\x94\x80\x89\x8b ENTER"},
                                         EncodingCase{"CP866", false, "\x94\x80\x89\x8b ENTER"},
                                         EncodingCase{"KOI8-R", false, "\xe6\xe1\xea\xec ENTER"},
                                         EncodingCase{"CP1251", false, "\xd4\xc0\xc9\xcb ENTER"},
                                         EncodingCase{"ISO-8859-5", false,
                                                      "\xc4\xb0\xb9\xbb ENTER"},
                                         EncodingCase{"ANSI_X3.4-1968", true, "ФАЙЛ ENTER"},
                                         // Transliterated as the C locale's tables do it.
                                         EncodingCase{"ISO-8859-1", false, "FAJL ENTER"},
                                         EncodingCase{"NO-SUCH-CHARSET", true, "ФАЙЛ ENTER"}),
                         [](const testing::TestParamInfo<EncodingCase>& info) {
                             std::string name;
                             for (const char* c = info.param.codeset; *c != '\0'; ++c) {
                                 // GoogleTest takes only letters, digits and underscores in these
                                 // names, so ISO-8859-5 becomes ISO_8859_5. The cast matters
                                 // because isalnum is undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(TextEncoder, WhatLatin1CannotShowBecomesAQuestionMark) {
    // Bytes 0x80 to 0x9F are controls in ISO-8859-1: nothing sent may fall there.
    const std::string shown = TextEncoder("ISO-8859-1").encode("€ ✓ ä");
    // The euro sign grows to three letters, the check mark has no substitute and gives one
    // question mark, and ä is the single byte E4.
    EXPECT_EQ(shown, "EUR ? \xe4");
}

TEST(TextEncoder, LongTextConvertsWhole) {
    std::string text;
    for (int count = 0; count < 300; ++count) text += "Ж";
    // Each letter takes two bytes in UTF-8, so 600 bytes go in and 300 come out.
    EXPECT_EQ(TextEncoder("KOI8-R").encode(text), std::string(300, '\xf6'));
}

}  // namespace
}  // namespace console
