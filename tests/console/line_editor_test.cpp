// SPDX-License-Identifier: MIT
#include "console/line_editor.hpp"

#include "console/character_widths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

// A key per entry: a multi-byte entry that starts with Esc is an extended key.
std::vector<Key> keys(std::initializer_list<std::string> entries) {
    std::vector<Key> result;
    for (const std::string& entry : entries) {
        result.push_back(entry.size() > 1 && entry[0] == '\x1b' ? extended(entry)
                                                                : character(entry));
    }
    return result;
}

std::string joined(const Line& line) {
    std::string text;
    for (const std::string& character : line) text += character;
    return text;
}

// The widths a UTF-8 terminal gives its characters.
LineEditor utf8_editor(Layout layout = {}) {
    static const CharacterWidths widths("UTF-8", true);
    LineEditor editor([](std::string_view character) { return widths.width(character); });
    editor.set_layout(layout);
    return editor;
}

struct Typed {
    std::string echo;
    std::vector<std::string> lines;  // every line finished, joined
    std::size_t characters = 0;      // of the last finished line
};

Typed type(LineEditor& editor, const std::vector<Key>& input) {
    Typed typed;
    for (const Key& key : input) {
        Edit edit = editor.press(key);
        typed.echo += edit.echo;
        if (edit.finished) {
            typed.lines.push_back(joined(*edit.finished));
            typed.characters = edit.finished->size();
        }
    }
    return typed;
}

struct EditCase {
    const char* name;
    std::vector<Key> previous;  // typed first, so that recall has a line to copy from
    std::vector<Key> input;
    std::string line;
    std::string echo;
    Layout layout{};
};

// A prompt of 3 columns on a terminal 5 wide that has no cursor movement.
const Layout kCannotMove{.start_column = 3, .width = 5, .moves_cursor = false, .prompt = ":> "};

std::vector<EditCase> edit_cases() {
    const std::vector<Key> xyz = keys({"x", "y", "z", "\r"});
    return {
        {"TypedCharactersEcho", {}, keys({"a", "b", "\r"}), "ab", "ab\r\n"},
        {"LineFeedIsNoEnter", {}, keys({"a", "\n", "\r"}), "a", "a\r\n"},
        {"BackspaceKeysDeleteLast",
         {},
         keys({"a", "b", "c", "d", "\x7f", "\x08", "\x13", "e", "\r"}),
         "ae",
         "abcd\b \b\b \b\b \be\r\n"},
        {"BackspaceOnEmptyLineShowsNothing", {}, keys({"\x7f", "a", "\r"}), "a", "a\r\n"},
        {"EscDeletesWholeLine", {}, keys({"a", "b", "\x1b", "c", "\r"}), "c", "ab\b \b\b \bc\r\n"},
        {"CtrlADeletesWholeLine", {}, keys({"a", "\x01", "\r"}), "", "a\b \b\r\n"},
        {"CtrlDCopiesNextCharacter", xyz, keys({"\x04", "\x04", "\r"}), "xy", "xy\r\n"},
        {"CtrlDCopiesFromCursorPlace", xyz, keys({"a", "\x04", "\r"}), "ay", "ay\r\n"},
        {"CtrlFCopiesRestOfLine", xyz, keys({"a", "\x06", "\r"}), "ayz", "ayz\r\n"},
        {"CtrlFAfterErasingCopiesAll", xyz, keys({"a", "\x1b", "\x06", "\r"}), "xyz",
         "a\b \bxyz\r\n"},
        {"RecallBeyondPreviousLineCopiesNothing", xyz,
         keys({"a", "b", "c", "d", "\x06", "\x04", "\r"}), "abcd", "abcd\r\n"},
        {"RecallWithoutPreviousLineCopiesNothing", {}, keys({"\x04", "\x06", "\r"}), "", "\r\n"},
        {"OtherControlKeysIgnored",
         {},
         keys({"\x03", "\t", "\x1a", "\x1c", "a", "\r"}),
         "a",
         "a\r\n"},
        {"ExtendedKeysIgnored", {}, keys({"\x1b[A", "a", "\x1bOP", "\r"}), "a", "a\r\n"},
        {"MultiByteCharacterIsOne", {}, keys({"ж", "ф", "\x7f", "\r"}), "ж", "жф\b \b\r\n"},
        {"RecallCopiesWholeCharacters", keys({"ж", "ф", "\r"}), keys({"\x04", "\r"}), "ж", "ж\r\n"},
        // U+009B is the 8-bit CSI, U+0085 NEL: shown, they would act on the terminal.
        {"C1ControlsIgnored", {}, keys({"a", "\u009b", "2J", "\u0085", "\r"}), "a2J", "a2J\r\n"},
        {"WideCharacterErasedByItsWidth",
         {},
         keys({"e", "中", "\x7f", "\r"}),
         "e",
         "e中\b\b  \b\b\r\n"},
        {"CombiningSequenceIsOneCharacter",
         {},
         keys({"e", "\u0301", "x", "\x7f", "\x7f", "\r"}),
         "",
         "e\u0301x\b \b\b \b\r\n"},
        {"CombiningMarkWithoutBaseIgnored", {}, keys({"\u0301", "a", "\r"}), "a", "a\r\n"},
        {"RecallCopiesCombiningSequences", keys({"e", "\u0301", "f", "\r"}), keys({"\x04", "\r"}),
         "e\u0301", "e\u0301\r\n"},
        // A prompt of 3 columns on a terminal 5 wide: "ab" fills the row, which ends with a
        // line end of its own.
        {"FilledRowMovesToTheNext",
         {},
         keys({"a", "b", "c", "\r"}),
         "abc",
         "ab\r\nc\r\n",
         {.start_column = 3, .width = 5}},
        {"BackspaceOverTheRowEndGoesUp",
         {},
         keys({"a", "b", "\x7f", "\x7f", "\r"}),
         "",
         "ab\r\n\x1b[A\r\x1b[4C\x1b[K\b \b\r\n",
         {.start_column = 3, .width = 5}},
        {"CombiningMarkOnARowEndRewritesItsCharacter",
         {},
         keys({"a", "b", "\u0301", "\r"}),
         "ab\u0301",
         "ab\r\n\x1b[A\r\x1b[4Cb\u0301\r\n\r\n",
         {.start_column = 3, .width = 5}},
        {"WideCharacterThatDoesNotFitWraps",
         {},
         keys({"a", "中", "\x7f", "b", "\r"}),
         "ab",
         "a\r\n中\b\b  \b\b\x1b[A\r\x1b[4Cb\r\n\r\n",
         {.start_column = 3, .width = 5}},
        // The same on a terminal that cannot move its cursor: where the echo would go up, the
        // prompt and the line are shown afresh on a new row.
        {"BackspaceOverTheRowEndStartsANewRowWithoutCursorMoves",
         {},
         keys({"a", "b", "\x7f", "\x7f", "\r"}),
         "",
         "ab\r\n\r\n:> a\b \b\r\n",
         kCannotMove},
        {"CombiningMarkOnARowEndStartsANewRowWithoutCursorMoves",
         {},
         keys({"a", "b", "\u0301", "\r"}),
         "ab\u0301",
         "ab\r\n\r\n:> ab\u0301\r\n\r\n",
         kCannotMove},
        {"WideCharacterThatDoesNotFitWithoutCursorMoves",
         {},
         keys({"a", "中", "\x7f", "b", "\r"}),
         "ab",
         "a\r\n中\r\n:> ab\r\n\r\n",
         kCannotMove},
        {"WithinARowWithoutCursorMoves",
         {},
         keys({"a", "\x7f", "b", "\r"}),
         "b",
         "a\b \bb\r\n",
         kCannotMove},
    };
}

class LineEditorTest : public testing::TestWithParam<EditCase> {};

TEST_P(LineEditorTest, EditsLine) {
    const EditCase& row = GetParam();
    LineEditor editor = utf8_editor(row.layout);
    type(editor, row.previous);
    const Typed typed = type(editor, row.input);
    ASSERT_EQ(typed.lines.size(), 1u);
    EXPECT_EQ(typed.lines[0], row.line);
    EXPECT_EQ(typed.echo, row.echo);
}

INSTANTIATE_TEST_SUITE_P(Table, LineEditorTest, testing::ValuesIn(edit_cases()),
                         [](const testing::TestParamInfo<EditCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(LineEditorLimit, TakesAtMost126Characters) {
    LineEditor editor = utf8_editor();
    std::vector<Key> input(130, character("ж"));
    input.push_back(character("\r"));
    const Typed typed = type(editor, input);
    EXPECT_EQ(typed.characters, LineEditor::kMaxCharacters);
    EXPECT_EQ(typed.echo.size(), 2 * LineEditor::kMaxCharacters + 2);
}

TEST(LineEditorLimit, RecallStopsAtTheLimit) {
    LineEditor editor = utf8_editor();
    std::vector<Key> full(LineEditor::kMaxCharacters, character("x"));
    full.push_back(character("\r"));
    type(editor, full);
    const Typed typed = type(editor, keys({"a", "b", "\x06", "\r"}));
    EXPECT_EQ(typed.characters, LineEditor::kMaxCharacters);
    EXPECT_EQ(typed.lines[0], "ab" + std::string(LineEditor::kMaxCharacters - 2, 'x'));
}

TEST(LineEditorRedraw, ShowsTheLineAgainAsTyped) {
    LineEditor editor = utf8_editor({.start_column = 3, .width = 5});
    const Typed typed = type(editor, keys({"a", "b", "中", "x", "\x7f"}));
    EXPECT_EQ(editor.redraw(), "ab\r\n中");
    EXPECT_EQ(typed.lines.size(), 0u);
}

struct ResizeCase {
    const char* name;
    std::size_t drawn_width;  // with a prompt of 3 columns
    std::vector<Key> input;
    Layout resized;
    std::string echo;
};

std::vector<ResizeCase> resize_cases() {
    const auto wide = [](std::size_t width) {
        return Layout{.start_column = 3, .width = width, .prompt = "P> "};
    };
    return {
        // Kept as it stood, the line is on the cursor's row; wrapped again, the rows before it
        // are the old line's: the fewer rows up is none.
        {"NarrowedWithinARow", 10, keys({"a", "b"}), wide(4), "\r\x1b[JP> a\r\nb"},
        // The rows end with line ends of their own, so that both kinds keep them apart.
        {"WidenedAfterAWrap", 5, keys({"a", "b", "c", "d"}), wide(10), "\x1b[1A\r\x1b[JP> abcd"},
        {"NarrowedAfterAWrap", 5, keys({"a", "b", "c", "d"}), wide(3),
         "\x1b[1A\r\x1b[JP> abc\r\nd"},
        // A prompt the terminal wrapped joins again where it wraps again.
        {"APromptWiderThanTheTerminalWidened", 2, {}, wide(10), "\r\x1b[JP> "},
        {"AWideCharacterThatFitsAgain", 5, keys({"a", "中"}), wide(6), "\x1b[1A\r\x1b[JP> a中\r\n"},
        {"WithoutCursorMovesAfreshOnANewRow", 5, keys({"a", "b"}), kCannotMove, "\r\n:> ab\r\n"},
    };
}

class LineEditorResizeTest : public testing::TestWithParam<ResizeCase> {};

TEST_P(LineEditorResizeTest, ShowsTheLineAgainInPlace) {
    const ResizeCase& row = GetParam();
    LineEditor editor = utf8_editor({.start_column = 3, .width = row.drawn_width});
    type(editor, row.input);
    EXPECT_EQ(editor.show_resized(row.resized), row.echo);
    // The next keys are echoed on the new layout, as on a line typed there.
    LineEditor typed_there = utf8_editor(row.resized);
    type(typed_there, row.input);
    EXPECT_EQ(editor.press(character("z")).echo, typed_there.press(character("z")).echo);
}

INSTANTIATE_TEST_SUITE_P(Table, LineEditorResizeTest, testing::ValuesIn(resize_cases()),
                         [](const testing::TestParamInfo<ResizeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace console
