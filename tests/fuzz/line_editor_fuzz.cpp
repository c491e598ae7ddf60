// SPDX-License-Identifier: MIT
// Arbitrary keys through the line editor, checked against what a user sees: the echo is the
// only picture of the line, so on a line that never wraps it must be made of appended
// characters (a combining mark joined to the one before), erasures of one character by its
// width and a final "\r\n", must never show more than the limit or a control character, and
// the finished line must be exactly the line shown. The same keys on a narrow terminal (its
// width and the prompt's from the input) must leave the screen, after every key, as typing the
// line afresh would show it; without cursor movement the echo holds no escape sequence. Last,
// that terminal changes its width and keeps its rows as they stand: shown again, the prompt and
// the line stand where they stood, laid out for the new width, nothing left of them before and
// the row above untouched.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/character_widths.hpp"
#include "console/key.hpp"
#include "console/line_editor.hpp"
#include "tests/fuzz/key_stream.hpp"
#include "tests/fuzz/terminal_model.hpp"

namespace {

using console::Key;
using console::KeyKind;
using console::Line;
using console::LineEditor;
using fuzz::require;

struct Shown {
    std::string bytes;
    int width;
};

// The line as the terminal shows it, rebuilt from the echo alone.
class Screen {
  public:
    explicit Screen(const console::CharacterWidths& widths) : widths_(widths) {}

    void show(const Key& key, const console::Edit& edit) {
        if (key.kind != KeyKind::Character) {
            require(edit.echo.empty() && !edit.finished, "extended and break keys edit nothing");
        } else if (key.is_enter()) {
            require(edit.echo == "\r\n", "Enter ends the line with CR LF");
            require(edit.finished && *edit.finished == line(), "the line taken is the line shown");
            previous_ = line_;
            line_.clear();
        } else {
            require(!edit.finished, "only Enter finishes a line");
            if (key.is_control()) {
                edit_by_control(edit.echo);
            } else {
                type(key.bytes, edit.echo);
            }
        }
        require(line_.size() <= LineEditor::kMaxCharacters, "a line never exceeds the limit");
    }

    Line line() const {
        Line bytes;
        for (const Shown& character : line_) bytes.push_back(character.bytes);
        return bytes;
    }

  private:
    void type(const std::string& character, std::string_view echo) {
        const int width = widths_.width(character);
        if (width < 0) {
            require(echo.empty(), "a control character is never shown");
        } else if (width == 0) {
            require(echo.empty() == line_.empty(), "a combining mark joins the character before");
            if (!line_.empty()) {
                require(echo == character, "a combining mark is echoed as typed");
                line_.back().bytes += character;
            }
        } else if (echo.empty()) {
            require(line_.size() == LineEditor::kMaxCharacters, "text is dropped only when full");
        } else {
            require(echo == character, "a typed character is echoed as typed");
            line_.push_back({character, width});
        }
    }

    // A control key erases characters or copies the previous line's from where this one ends.
    void edit_by_control(std::string_view echo) {
        while (!line_.empty()) {
            const auto width = static_cast<std::size_t>(line_.back().width);
            const std::string erase =
                std::string(width, '\b') + std::string(width, ' ') + std::string(width, '\b');
            if (!echo.starts_with(erase)) break;
            line_.pop_back();
            echo.remove_prefix(erase.size());
        }
        while (!echo.empty()) {
            require(line_.size() < previous_.size(), "a copy comes from the previous line");
            const Shown& next = previous_[line_.size()];
            require(echo.starts_with(next.bytes),
                    "a copy brings the previous line's characters in order");
            line_.push_back(next);
            echo.remove_prefix(next.bytes.size());
        }
    }

    const console::CharacterWidths& widths_;
    std::vector<Shown> line_;
    std::vector<Shown> previous_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::KeyStream stream = fuzz::key_stream(data, size);
    // A single-byte terminal with controls in 0x80 to 0x9F, as ISO-8859-1 has them.
    static const console::CharacterWidths utf8("UTF-8", true);
    static const console::CharacterWidths latin1("ISO-8859-1", false);
    const bool is_utf8 = stream.settings.utf8;
    const console::CharacterWidths& widths = is_utf8 ? utf8 : latin1;
    const auto width_of = [&](std::string_view character) { return widths.width(character); };
    LineEditor editor(width_of);
    Screen screen(widths);
    // The bits of the first byte that the key stream leaves: the narrow terminal's width.
    const std::size_t columns = size == 0 ? 2 : 2 + (data[0] >> 3);
    const console::Layout narrow{.start_column = columns / 2, .width = columns};
    LineEditor wrapping(width_of);
    wrapping.set_layout(narrow);
    // The same terminal without cursor movement, as TERM=dumb has it.
    LineEditor plain(width_of);
    plain.set_layout({.start_column = narrow.start_column,
                      .width = columns,
                      .moves_cursor = false,
                      .prompt = std::string(narrow.start_column, '>')});
    const auto fresh = [&] {
        return fuzz::TerminalModel(columns, narrow.start_column, is_utf8, widths);
    };
    fuzz::TerminalModel shown = fresh();
    // The same screen with the row above the prompt and the prompt itself on it.
    const std::string above = "#\r\n";
    const auto prompted = [&](std::size_t width) {
        fuzz::TerminalModel screen(width, 0, is_utf8, widths);
        screen.write(above + std::string(narrow.start_column, '>'));
        return screen;
    };
    fuzz::TerminalModel kept = prompted(columns);
    // Bytes that form no UTF-8 character show as terminals choose: the screen is compared only
    // while none has been typed.
    bool well_formed = true;
    const std::vector<Key> keys = fuzz::keys_of(stream);
    for (const Key& key : keys) {
        if (is_utf8 && key.kind == KeyKind::Character && key.bytes.size() == 1 &&
            static_cast<unsigned char>(key.bytes[0]) >= 0x80) {
            well_formed = false;
        }
        const console::Edit edit = editor.press(key);
        screen.show(key, edit);
        const console::Edit wrapped = wrapping.press(key);
        require(wrapped.finished == edit.finished, "the terminal's width changes no line");
        const console::Edit plainly = plain.press(key);
        require(plainly.finished == edit.finished, "cursor movement or none changes no line");
        require(plainly.echo.find('\x1b') == std::string::npos,
                "a terminal without cursor movement gets no escape sequence");
        if (edit.finished) {
            shown = fresh();
            kept = prompted(columns);
            continue;
        }
        shown.write(wrapped.echo);
        kept.write(wrapped.echo);
        // Plain characters just go on at the cursor: the screen is compared after the keys that
        // erase, copy or join, where the echo moves about; the last line is compared at the end.
        const bool plain = key.kind == KeyKind::Character && !key.is_control() &&
                           widths.width(key.bytes) > 0 && &key != &keys.back();
        if (!well_formed || plain) continue;
        fuzz::TerminalModel typed_afresh = fresh();
        for (const std::string& character : screen.line()) typed_afresh.write(character);
        require(shown.picture() == typed_afresh.picture(),
                "the screen shows the line as typing it afresh would");
    }
    if (!well_formed || size == 0) return 0;
    const std::size_t resized_columns = 2 + data[size - 1] % 40;
    kept.resize_keeping_rows(resized_columns);
    kept.write(wrapping.show_resized({.start_column = narrow.start_column,
                                      .width = resized_columns,
                                      .prompt = std::string(narrow.start_column, '>')}));
    fuzz::TerminalModel typed_afresh = prompted(resized_columns);
    for (const std::string& character : screen.line()) typed_afresh.write(character);
    require(kept.picture() == typed_afresh.picture(),
            "shown again after a resize, the line stands in place, laid out for the new width");
    return 0;
}
