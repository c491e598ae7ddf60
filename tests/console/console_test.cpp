// SPDX-License-Identifier: MIT
// The console on a terminal of the test's own: keys typed in, bytes shown out.
#include "console/console.hpp"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "tests/console/test_console.hpp"

namespace console {
namespace {

using testing::TestConsole;
using testing::TestTerminal;

constexpr char kQuitKey[] = "\x1c";

class ConsoleTest : public ::testing::Test {
  protected:
    Console& open(const char* type = "xterm") { return test_.open(type); }
    std::string shown_to_the_end() { return test_.shown_to_the_end(); }

    TestConsole test_{10};
    TestTerminal& terminal_ = test_.terminal();
};

void expect_same_settings(const termios& got, const termios& wanted) {
    EXPECT_EQ(got.c_iflag, wanted.c_iflag);
    EXPECT_EQ(got.c_oflag, wanted.c_oflag);
    EXPECT_EQ(got.c_lflag, wanted.c_lflag);
    EXPECT_EQ(std::string(std::begin(got.c_cc), std::end(got.c_cc)),
              std::string(std::begin(wanted.c_cc), std::end(wanted.c_cc)));
}

TEST_F(ConsoleTest, TakesTheTerminalRawAndGivesItBackAsItWas) {
    const termios before = terminal_.settings();
    Console& console = open();
    const termios raw = terminal_.settings();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    ASSERT_FALSE(console.close());
    expect_same_settings(terminal_.settings(), before);
}

struct TypeCase {
    const char* type;
    std::string shown;

    friend void PrintTo(const TypeCase& what, std::ostream* out) { *out << what.type; }
};

class ConsoleOutputTest : public ConsoleTest, public ::testing::WithParamInterface<TypeCase> {};

// Texts go out in the terminal's charset, line ends as CR LF; the keypad's mode is asked for
// with the first text and given back with the last, where the terminal knows of it.
TEST_P(ConsoleOutputTest, ShowsTextsAndLineEnds) {
    Console& console = open(GetParam().type);
    ASSERT_FALSE(console.write("ВВОД"));
    ASSERT_FALSE(console.end_line());
    ASSERT_FALSE(console.write("x"));
    ASSERT_FALSE(console.close());
    EXPECT_EQ(terminal_.shown(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ConsoleOutputTest,
                         ::testing::Values(TypeCase{"xterm", "\x1b=ВВОД\r\nx\x1b>"},
                                           TypeCase{"dumb", "ВВОД\r\nx"}),
                         [](const auto& info) { return std::string(info.param.type); });

// Beyond what the batch keeps, what was kept goes first, and the text after it at once.
TEST_F(ConsoleTest, ATextLargerThanTheBatchArrivesWholeAndInOrder) {
    Console& console = open("dumb");
    ASSERT_FALSE(console.write("a"));
    const std::string large = std::string(100'000, 'x') + "z";
    std::string shown;
    std::thread screen([&] { shown = terminal_.shown_until("z"); });
    ASSERT_FALSE(console.write(large));
    screen.join();
    EXPECT_EQ(shown, "a" + large);
}

struct LineCase {
    const char* name;
    std::string typed;
    std::size_t kept;
    std::string line;
    std::string echo;

    friend void PrintTo(const LineCase& what, std::ostream* out) { *out << what.name; }
};

class ReadLineTest : public ConsoleTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineTest, ReadsTheLineTyped) {
    Console& console = open();
    terminal_.type(GetParam().typed);
    std::string line;
    ASSERT_FALSE(console.read_line(GetParam().kept, line));
    EXPECT_EQ(line, GetParam().line);
    EXPECT_EQ(shown_to_the_end(), "\x1b=" + GetParam().echo + "\x1b>");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReadLineTest,
    ::testing::Values(LineCase{"EnterEndsIt", "abc\r", 30, "abc", "abc\r\n"},
                      LineCase{"OnlyTheKeptCharactersCount", "abcdef\r", 3, "abc", "abcdef\r\n"},
                      LineCase{"CyrillicCountsByCharacters", "ИМЯФАЙЛА\r", 3, "ИМЯ",
                               "ИМЯФАЙЛА\r\n"},
                      LineCase{"ALineFeedIsNoEnter", "ab\nc\r", 30, "abc", "abc\r\n"},
                      LineCase{"ArrowsAreLeftOut", "a\x1b[Db\x1bOA\r", 30, "ab", "ab\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, ALineFeedTypedBeforeRawModeIsEnter) {
    // The line discipline echoes it and makes its carriage return a line feed.
    terminal_.type("ab\r");
    EXPECT_EQ(terminal_.shown(), "ab\r\n");
    Console& console = open();
    // A key after it: a line feed taken for no Enter would let it into the line.
    terminal_.type("x\r");
    std::string line;
    ASSERT_FALSE(console.read_line(30, line));
    EXPECT_EQ(line, "ab");
}

TEST_F(ConsoleTest, ThePastedLineFeedGoesWithItsCarriageReturn) {
    Console& console = open();
    terminal_.type("ab\r\nx");
    std::string line;
    ASSERT_FALSE(console.read_line(30, line));
    EXPECT_EQ(line, "ab");
    Key key;
    ASSERT_FALSE(console.wait_key(key));
    EXPECT_EQ(key, character("x"));
}

TEST_F(ConsoleTest, AnEscWithNothingAfterItIsTheEscKey) {
    Console& console = open();
    terminal_.type("ab\x1b");
    // Typed only once the Esc has cleared the line: sooner, "c" would make it Alt-C.
    std::thread user([this] {
        terminal_.shown_until("ab\b \b\b \b");
        terminal_.type_to_a_reader("cd\r");
    });
    std::string line;
    ASSERT_FALSE(console.read_line(30, line));
    user.join();
    EXPECT_EQ(line, "cd");
    EXPECT_EQ(shown_to_the_end(), "cd\r\n\x1b>");
}

TEST_F(ConsoleTest, OnlyOrdinaryKeysAnswerAKeyWait) {
    Console& console = open();
    bool waiting = true;
    ASSERT_FALSE(console.keys_waiting(waiting));
    EXPECT_FALSE(waiting);
    terminal_.type("\x1b[A");
    ASSERT_FALSE(console.keys_waiting(waiting));
    EXPECT_FALSE(waiting);
    terminal_.type("z");
    ASSERT_FALSE(console.keys_waiting(waiting));
    EXPECT_TRUE(waiting);
    Key key;
    ASSERT_FALSE(console.wait_key(key));
    EXPECT_EQ(key, character("z"));
}

TEST_F(ConsoleTest, KeysTypedWhileWatchedStayForTheNextKeyWait) {
    Console& console = open();
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    ASSERT_FALSE(console.watch_keys(wake[0], 0));
    // Only the quit key signals.
    const termios watched = terminal_.settings();
    EXPECT_NE(watched.c_lflag & ISIG, 0u);
    EXPECT_EQ(watched.c_cc[VINTR], _POSIX_VDISABLE);
    EXPECT_EQ(watched.c_cc[VSUSP], _POSIX_VDISABLE);
    terminal_.type("y");
    ASSERT_EQ(::write(wake[1], "w", 1), 1);
    ASSERT_FALSE(console.watch_keys(wake[0], -1));
    EXPECT_EQ(terminal_.unread(), 1);

    bool waiting = false;
    ASSERT_FALSE(console.keys_waiting(waiting));
    EXPECT_TRUE(waiting);
    EXPECT_EQ(terminal_.settings().c_lflag & ISIG, 0u);
    Key key;
    ASSERT_FALSE(console.wait_key(key));
    EXPECT_EQ(key, character("y"));
    ::close(wake[0]);
    ::close(wake[1]);
}

class StatusTest : public ConsoleTest, public ::testing::WithParamInterface<TypeCase> {};

// On a terminal 10 columns wide, then 6.
TEST_P(StatusTest, IsCutToTheWidthAndLeavesNoTrace) {
    Console& console = open(GetParam().type);
    ASSERT_FALSE(console.show_status("СРАВНЕНО 37%"));
    ASSERT_FALSE(console.show_status("ab"));
    terminal_.resize(6);
    ASSERT_FALSE(console.write("x"));
    ASSERT_FALSE(console.clear_status());
    EXPECT_EQ(shown_to_the_end(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, StatusTest,
    ::testing::Values(TypeCase{"xterm", "\x1b=\r\x1b[JСРАВНЕНО 3\r\r\x1b[Jab\r\r\x1b[Jx\x1b>"},
                      // Blanks keep off the last column, cover a longer status before, and never
                      // reach beyond the width the terminal has now.
                      TypeCase{"dumb", "\rСРАВНЕНО \r\rab       \r\r     \rx"}),
    [](const auto& info) { return std::string(info.param.type); });

TEST_F(ConsoleTest, AResizeWhileALineIsEditedShowsItAgain) {
    Console& console = open();
    ASSERT_FALSE(console.write("P:"));
    terminal_.type("ab");
    const pthread_t reader = pthread_self();
    std::thread user([&] {
        terminal_.shown_until("P:ab");
        terminal_.resize(40);
        pthread_kill(reader, SIGWINCH);
        terminal_.type_to_a_reader("\r");
    });
    std::string line;
    ASSERT_FALSE(console.read_line(30, line));
    user.join();
    EXPECT_EQ(line, "ab");
    const std::string after = shown_to_the_end();
    EXPECT_NE(after.find("P:ab"), std::string::npos) << ::testing::PrintToString(after);
    EXPECT_TRUE(after.ends_with("\r\n\x1b>"));
}

TEST_F(ConsoleTest, AResizeAtAKeyWaitShowsNothingAgain) {
    Console& console = open();
    ASSERT_FALSE(console.write("0001=61-62"));
    terminal_.resize(40);
    raise(SIGWINCH);
    terminal_.type("x");
    Key key;
    ASSERT_FALSE(console.wait_key(key));
    EXPECT_EQ(terminal_.shown(), "\x1b=0001=61-62");
}

using ConsoleDeathTest = ConsoleTest;

// The break takes the status away, writes "^C", gives the keypad and the terminal back and
// ends with 255.
TEST_F(ConsoleDeathTest, TheQuitKeyAtAKeyWaitBreaks) {
    const termios before = terminal_.settings();
    Console& console = open();
    ASSERT_FALSE(console.show_status("ab"));
    terminal_.type(kQuitKey);
    EXPECT_EXIT(
        {
            Key key;
            (void)console.wait_key(key);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(terminal_.shown(), "\x1b=\r\x1b[Jab\r\r\x1b[J^C\r\n\x1b>");
    expect_same_settings(terminal_.settings(), before);
}

// Typed before the watch began, it came as a byte, not as a signal.
TEST_F(ConsoleDeathTest, TheQuitKeyTypedBeforeAWatchBreaks) {
    Console& console = open("dumb");
    ASSERT_FALSE(console.write("0001=61-62"));
    terminal_.type(kQuitKey);
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    EXPECT_EXIT((void)console.watch_keys(wake[0], 0), ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(terminal_.shown(), "0001=61-62^C\r\n");
    ::close(wake[0]);
    ::close(wake[1]);
}

// Seen first by a watch while the files are read, before any read of the terminal.
TEST_F(ConsoleDeathTest, AHangupDuringAWatchEndsWith255) {
    Console& console = open();
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    ASSERT_FALSE(console.watch_keys(wake[0], 0));
    // Woken at once as well, so that a hangup gone unseen ends the watch instead.
    ASSERT_EQ(::write(wake[1], "w", 1), 1);
    test_.hang_up();
    EXPECT_EXIT((void)console.watch_keys(wake[0], -1), ::testing::ExitedWithCode(255), "");
    ::close(wake[0]);
    ::close(wake[1]);
}

struct SignalCase {
    const char* name;
    int signal;
    bool by_the_signal;  // else a break
    std::string shown;

    friend void PrintTo(const SignalCase& what, std::ostream* out) { *out << what.name; }
};

class SignalDeathTest : public ConsoleTest, public ::testing::WithParamInterface<SignalCase> {};

// A break from outside ends as the quit key does; any other signal that ends a program ends it
// by that signal, once the status is away and the keypad and the terminal are given back.
TEST_P(SignalDeathTest, GivesTheTerminalBack) {
    const termios before = terminal_.settings();
    Console& console = open();
    ASSERT_FALSE(console.show_status("ab"));
    const int signal = GetParam().signal;
    if (GetParam().by_the_signal) {
        EXPECT_EXIT(raise(signal), ::testing::KilledBySignal(signal), "");
    } else {
        EXPECT_EXIT(raise(signal), ::testing::ExitedWithCode(255), "");
    }
    EXPECT_EQ(terminal_.shown(), "\x1b=\r\x1b[Jab\r\r\x1b[J" + GetParam().shown);
    expect_same_settings(terminal_.settings(), before);
}

INSTANTIATE_TEST_SUITE_P(FromOutside, SignalDeathTest,
                         ::testing::Values(SignalCase{"Term", SIGTERM, false, "^C\r\n\x1b>"},
                                           SignalCase{"User1", SIGUSR1, true, "\x1b>"},
                                           SignalCase{"RealTime", SIGRTMIN + 1, true, "\x1b>"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace console
