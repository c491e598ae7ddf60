// SPDX-License-Identifier: MIT
// Arbitrary keys through the line editor, checked against what a user sees: the echo is the
// only picture of the line, so it must be made of appended characters (a combining mark joined
// to the one before), erasures of one character by its width and a final "\r\n", must never
// show more than the limit or a control character, and the finished line must be exactly the
// line shown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/character_widths.hpp"
#include "console/key.hpp"
#include "console/line_editor.hpp"
#include "tests/fuzz/key_stream.hpp"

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
            require(edit.finished && *edit.finished == bytes_of(line_),
                    "the line taken is the line shown");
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

  private:
    static Line bytes_of(const std::vector<Shown>& line) {
        Line bytes;
        for (const Shown& character : line) bytes.push_back(character.bytes);
        return bytes;
    }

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
    const console::CharacterWidths& widths = stream.settings.utf8 ? utf8 : latin1;
    LineEditor editor([&](std::string_view character) { return widths.width(character); });
    Screen screen(widths);
    for (const Key& key : fuzz::keys_of(stream)) screen.show(key, editor.press(key));
    return 0;
}
