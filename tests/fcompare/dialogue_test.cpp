// SPDX-License-Identifier: MIT
// The dialogue on a terminal of the test's own: names typed in, prompts and lines shown out.
#include "fcompare/dialogue.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/console/test_console.hpp"
#include "tests/fcompare/named_files.hpp"

namespace fcompare {
namespace {

class DialogueTest : public ::testing::Test {
  protected:
    console::testing::TestConsole test_{80};
    console::Console& console_ = test_.open();
    testing::NamedFiles files_;
};

TEST_F(DialogueTest, ShowsTheBanner) {
    ASSERT_FALSE(show_banner(console_));
    EXPECT_EQ(test_.shown_to_the_end(),
              "\x1b="
              "СРАВНЕНИЕ ФАЙЛОВ. ВЕРСИЯ 1.0\r\n"
              "  КОМАНДЫ УПРАВЛЕНИЯ:\r\n"
              "      ПРОБЕЛ-ПРОДОЛЖЕНИЕ СРАВНЕНИЯ;\r\n"
              "      ENTER -ПРЕКРАЩЕНИЕ СРАВНЕНИЯ.\r\n"
              "\x1b>");
}

// A name that opens nothing, or no regular file, is asked for again; only the first 30
// characters of a name count.
TEST_F(DialogueTest, AsksAgainUntilANamedFileOpens) {
    const std::string folder = files_.folder();
    const std::string name = folder + "/" + std::string(29 - folder.size(), 'n');
    ASSERT_EQ(files_.write(name.substr(folder.size() + 1), "content").size(), 30u);
    const std::string typed[] = {folder + "/missing", folder, name + "beyond"};
    for (const std::string& line : typed) test_.terminal().type(line + "\r");

    std::optional<InputFile> file;
    ASSERT_FALSE(ask_for_file(console_, kAskForFile1, file));
    ASSERT_TRUE(file.has_value());
    std::uint64_t size = 0;
    ASSERT_FALSE(file->size(size));
    EXPECT_EQ(size, 7u);
    std::string shown = "\x1b=";
    for (const std::string& line : typed) shown += std::string(kAskForFile1) + line + "\r\n";
    EXPECT_EQ(test_.shown_to_the_end(), shown + "\x1b>");
}

TEST_F(DialogueTest, AnEmptyNameOpensNothing) {
    test_.terminal().type("\r");
    std::optional<InputFile> file;
    ASSERT_FALSE(ask_for_file(console_, kAskForFile2, file));
    EXPECT_FALSE(file.has_value());
    EXPECT_EQ(test_.shown_to_the_end(), "\x1b=" + std::string(kAskForFile2) + "\r\n\x1b>");
}

TEST_F(DialogueTest, SaysSoOnlyWhenTheLengthsDiffer) {
    ASSERT_FALSE(report_lengths(console_, 5, 5));
    ASSERT_FALSE(report_lengths(console_, 5, 6));
    EXPECT_EQ(test_.shown_to_the_end(), "\x1b=ФАЙЛЫ РАЗЛИЧНОЙ ДЛИНЫ\r\n\x1b>");
}

}  // namespace
}  // namespace fcompare
