// SPDX-License-Identifier: MIT
// Arbitrary keys through the line editor, checked against what a user sees: the echo is the
// only picture of the line, so it must be made of appended characters, "\b \b" erasures and a
// final "\r\n", must never show more than the limit, and the finished line must be exactly the
// line shown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.hpp"
#include "console/line_editor.hpp"
#include "tests/fuzz/key_stream.hpp"

namespace {

using console::Key;
using console::KeyKind;
using console::Line;
using console::LineEditor;
using fuzz::require;

constexpr std::string_view kErase = "\b \b";

// The line as the terminal shows it, rebuilt from the echo alone.
class Screen {
  public:
    void show(const Key& key, const console::Edit& edit) {
        if (key.kind != KeyKind::Character) {
            require(edit.echo.empty() && !edit.finished, "extended and break keys edit nothing");
        } else if (key.is_enter()) {
            require(edit.echo == "\r\n", "Enter ends the line with CR LF");
            require(edit.finished && *edit.finished == line_, "the line taken is the line shown");
            previous_ = line_;
            line_.clear();
        } else {
            require(!edit.finished, "only Enter finishes a line");
            if (key.is_control()) {
                edit_by_control(edit.echo);
            } else if (edit.echo.empty()) {
                require(line_.size() == LineEditor::kMaxCharacters,
                        "text is dropped only when full");
            } else {
                require(edit.echo == key.bytes, "a typed character is echoed as typed");
                line_.push_back(key.bytes);
            }
        }
        require(line_.size() <= LineEditor::kMaxCharacters, "a line never exceeds the limit");
    }

  private:
    // A control key erases characters or copies the previous line's from where this one ends.
    void edit_by_control(std::string_view echo) {
        while (echo.starts_with(kErase)) {
            require(!line_.empty(), "nothing is erased from an empty line");
            line_.pop_back();
            echo.remove_prefix(kErase.size());
        }
        while (!echo.empty()) {
            require(line_.size() < previous_.size(), "a copy comes from the previous line");
            const std::string& next = previous_[line_.size()];
            require(echo.starts_with(next),
                    "a copy brings the previous line's characters in order");
            line_.push_back(next);
            echo.remove_prefix(next.size());
        }
    }

    Line line_;
    Line previous_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineEditor editor;
    Screen screen;
    for (const Key& key : fuzz::keys_of(fuzz::key_stream(data, size))) {
        screen.show(key, editor.press(key));
    }
    return 0;
}
