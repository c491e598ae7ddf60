// SPDX-License-Identifier: MIT
#include "console/line_editor.hpp"

#include <algorithm>
#include <utility>

namespace console {
namespace {

constexpr unsigned char ctrl(char letter) { return static_cast<unsigned char>(letter - '@'); }

constexpr unsigned char kBackspace = ctrl('H');
constexpr unsigned char kDelete = 0x7F;  // what most terminals send for the Backspace key
constexpr unsigned char kEsc = 0x1B;

// Cursor up `rows`, then to `column` of that row.
std::string up_to_column(std::size_t rows, std::size_t column) {
    std::string moves = rows == 1 ? "\x1b[A" : "\x1b[" + std::to_string(rows) + "A";
    moves += '\r';
    if (column > 0) moves += "\x1b[" + std::to_string(column) + "C";
    return moves;
}

}  // namespace

LineEditor::LineEditor(WidthOf width_of) : width_of_(std::move(width_of)) {}

Edit LineEditor::press(const Key& key) {
    Edit edit;
    if (key.kind != KeyKind::Character) return edit;
    if (key.is_enter()) {
        edit.echo = "\r\n";
        previous_ = line_;
        edit.finished.emplace();
        for (Shown& character : line_) edit.finished->push_back(std::move(character.bytes));
        line_.clear();
    } else if (key.is(kBackspace) || key.is(kDelete) || key.is(ctrl('S'))) {
        erase_last(edit.echo);
    } else if (key.is(kEsc) || key.is(ctrl('A'))) {
        while (!line_.empty()) erase_last(edit.echo);
    } else if (key.is(ctrl('D'))) {
        recall(1, edit.echo);
    } else if (key.is(ctrl('F'))) {
        recall(previous_.size(), edit.echo);
    } else if (const int width = width_of_(key.bytes); width >= 0) {
        append({key.bytes, static_cast<std::size_t>(width)}, edit.echo);
    }
    return edit;
}

std::string LineEditor::redraw() const {
    LineEditor shown(width_of_);
    shown.layout_ = layout_;
    std::string echo;
    for (const Shown& character : line_) shown.append(character, echo);
    return echo;
}

std::string LineEditor::show_resized(const Layout& resized) {
    std::string echo;
    if (!resized.moves_cursor) {
        layout_ = resized;
        show_afresh(echo);
        return echo;
    }
    // Up to the prompt's first row by as many rows as the terminal now shows from there to the
    // cursor if it kept its rows as they stood, or if it wrapped them again for the new width,
    // whichever is fewer: no row above the prompt is written over on either kind.
    const std::vector<std::size_t> stretches = stretches_apart();
    const std::size_t rows = std::min(rows_to_cursor(stretches, layout_.width),
                                      rows_to_cursor(stretches, resized.width));
    if (rows > 0) echo += "\x1b[" + std::to_string(rows) + "A";
    echo += "\r\x1b[J" + resized.prompt;
    layout_ = resized;
    echo += redraw();
    return echo;
}

std::vector<std::size_t> LineEditor::stretches_apart() const {
    std::vector<std::size_t> stretches;
    std::size_t from = 0;
    std::size_t column = layout_.start_column;
    for (const Shown& character : line_) {
        if (const std::size_t padding = padding_at(column, character.width); padding > 0) {
            stretches.push_back(column - from);
            column += padding;
            from = column;
        }
        column += character.width;
        if (wraps() && column % layout_.width == 0) {
            stretches.push_back(column - from);
            from = column;
        }
    }
    stretches.push_back(column - from);
    return stretches;
}

std::size_t LineEditor::rows_to_cursor(const std::vector<std::size_t>& stretches,
                                       std::size_t width) {
    // On a terminal of unknown width each stretch is taken as one row.
    if (width < 2) return stretches.size() - 1;
    std::size_t rows = 0;
    for (std::size_t at = 0; at + 1 < stretches.size(); ++at) {
        rows += std::max<std::size_t>(1, (stretches[at] + width - 1) / width);
    }
    // A cursor just past a full row stays at its end until the next character comes.
    const std::size_t cursor = stretches.back();
    if (cursor > 0) rows += cursor % width == 0 ? cursor / width - 1 : cursor / width;
    return rows;
}

void LineEditor::append(const Shown& character, std::string& echo) {
    if (character.width == 0) {
        // A combining mark joins the character before it; with none, it has nothing to mark.
        if (line_.empty()) return;
        Shown& base = line_.back();
        base.bytes += character.bytes;
        const Place place = place_of(line_.size() - 1);
        if (wraps() && (place.start + base.width) % layout_.width == 0) {
            // The cursor has gone on to the next row, where a terminal puts the mark on no
            // character: the character is written again with it.
            if (!layout_.moves_cursor) {
                show_afresh(echo);
                return;
            }
            echo += up_to_column(1, place.start % layout_.width) + base.bytes + "\r\n";
        } else {
            echo += character.bytes;
        }
        return;
    }
    if (line_.size() >= kMaxCharacters) return;
    line_.push_back(character);
    const Place place = place_of(line_.size() - 1);
    // Rows end with a line end of their own, not the terminal's wrap: a terminal that wraps
    // its rows again when it widens then keeps them apart, as one that keeps its rows does.
    if (place.padding > 0) echo += "\r\n";
    echo += character.bytes;
    const std::size_t end = place.start + character.width;
    // A row just filled leaves the cursor at its end or at the next row's start, as the
    // terminal likes: the line end puts it at the next row's start on either.
    if (wraps() && end % layout_.width == 0) echo += "\r\n";
}

void LineEditor::erase_last(std::string& echo) {
    if (line_.empty()) return;
    const std::size_t last = line_.size() - 1;
    const auto [start, padding] = place_of(last);
    const std::size_t width = line_[last].width;
    const std::size_t row_width = layout_.width;
    const bool climbs =
        wraps() && (start / row_width != (start + width) / row_width || padding > 0);
    if (climbs && !layout_.moves_cursor) {
        line_.pop_back();
        show_afresh(echo);
        return;
    }
    if (!wraps() || start / row_width == (start + width) / row_width) {
        echo.append(width, '\b');
        echo.append(width, ' ');
        echo.append(width, '\b');
    } else {
        // The cursor is at the start of the row below: a backspace does not go up to the
        // character, so the cursor is moved there and the rest of its row cleared.
        echo += up_to_column(1, start % row_width);
        echo += "\x1b[K";
    }
    if (padding > 0) echo += up_to_column(1, (start - padding) % row_width);
    line_.pop_back();
}

void LineEditor::recall(std::size_t count, std::string& echo) {
    // The previous line is copied from the place the cursor has reached in the new one.
    const std::size_t from = line_.size();
    const std::size_t to = std::min(previous_.size(), from + count);
    for (std::size_t at = from; at < to; ++at) append(previous_[at], echo);
}

void LineEditor::show_afresh(std::string& echo) const {
    echo += "\r\n" + layout_.prompt + redraw();
}

LineEditor::Place LineEditor::place_of(std::size_t index) const {
    std::size_t column = layout_.start_column;
    for (std::size_t at = 0; at < index; ++at) {
        column += padding_at(column, line_[at].width) + line_[at].width;
    }
    const std::size_t padding = padding_at(column, line_[index].width);
    return {column + padding, padding};
}

std::size_t LineEditor::padding_at(std::size_t column, std::size_t width) const {
    // A wide character does not fit into the last column: the terminal would wrap it, so the
    // column is filled with a blank first.
    if (!wraps()) return 0;
    const std::size_t used = column % layout_.width;
    return used + width > layout_.width ? layout_.width - used : 0;
}

}  // namespace console
