// SPDX-License-Identifier: MIT
#include "console/line_editor.hpp"

#include <algorithm>

namespace console {
namespace {

constexpr unsigned char ctrl(char letter) { return static_cast<unsigned char>(letter - '@'); }

constexpr unsigned char kBackspace = ctrl('H');
constexpr unsigned char kDelete = 0x7F;  // what most terminals send for the Backspace key
constexpr unsigned char kEsc = 0x1B;

}  // namespace

Edit LineEditor::press(const Key& key) {
    Edit edit;
    if (key.kind != KeyKind::Character) return edit;
    if (key.is_enter()) {
        edit.echo = "\r\n";
        previous_ = line_;
        edit.finished = std::move(line_);
        line_.clear();
    } else if (key.is(kBackspace) || key.is(kDelete) || key.is(ctrl('S'))) {
        erase_last(edit.echo);
    } else if (key.is(kEsc) || key.is(ctrl('A'))) {
        while (!line_.empty()) erase_last(edit.echo);
    } else if (key.is(ctrl('D'))) {
        recall(1, edit.echo);
    } else if (key.is(ctrl('F'))) {
        recall(previous_.size(), edit.echo);
    } else if (!key.is_control()) {
        append(key.bytes, edit.echo);
    }
    return edit;
}

void LineEditor::append(const std::string& character, std::string& echo) {
    if (line_.size() >= kMaxCharacters) return;
    line_.push_back(character);
    echo += character;
}

void LineEditor::erase_last(std::string& echo) {
    if (line_.empty()) return;
    line_.pop_back();
    echo += "\b \b";
}

void LineEditor::recall(std::size_t count, std::string& echo) {
    // The previous line is copied from the place the cursor has reached in the new one.
    const std::size_t from = line_.size();
    const std::size_t to = std::min(previous_.size(), from + count);
    for (std::size_t at = from; at < to; ++at) append(previous_[at], echo);
}

}  // namespace console
