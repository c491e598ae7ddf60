// SPDX-License-Identifier: MIT
#pragma once
// A terminal screen as far as the line editor's echo moves it: characters by their width, a
// wide one that does not fit in a row's last column wrapped to the next, the wrap of a full row
// put off until the next character (as VT100-style terminals do), a combining mark put on the
// character before the cursor in its row, a backspace that stops at the left edge, carriage
// return, line feed, cursor up and forward, erase to the end of the row and of the screen; and a
// change of width that keeps the rows as they stand, cut where it narrows, as xterm does.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/character_widths.hpp"

namespace fuzz {

class TerminalModel {
  public:
    TerminalModel(std::size_t width, std::size_t start_column, bool utf8,
                  const console::CharacterWidths& widths)
        : width_(width), utf8_(utf8), widths_(&widths), column_(start_column) {}

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            if (bytes.starts_with("\x1b[")) {
                bytes.remove_prefix(2);
                std::size_t count = 0;
                while (!bytes.empty() && bytes[0] >= '0' && bytes[0] <= '9') {
                    count = count * 10 + static_cast<std::size_t>(bytes[0] - '0');
                    bytes.remove_prefix(1);
                }
                if (bytes.empty()) return;
                control(bytes[0], std::max<std::size_t>(count, 1));
                bytes.remove_prefix(1);
            } else if (bytes[0] == '\b') {
                wrap_pending_ = false;
                if (column_ > 0) --column_;
                bytes.remove_prefix(1);
            } else if (bytes[0] == '\r') {
                wrap_pending_ = false;
                column_ = 0;
                bytes.remove_prefix(1);
            } else if (bytes[0] == '\n') {
                wrap_pending_ = false;
                ++row_;
                bytes.remove_prefix(1);
            } else {
                const std::size_t length = character_length(bytes);
                draw(bytes.substr(0, length));
                bytes.remove_prefix(length);
            }
        }
    }

    void resize_keeping_rows(std::size_t width) {
        width_ = width;
        for (std::vector<std::string>& cells : cells_) {
            if (cells.size() > width) cells.resize(width);
        }
        column_ = std::min(column_, width - 1);
        wrap_pending_ = false;
    }

    // The rows with trailing blanks dropped, and the cursor, a wrap put off counted as done.
    std::pair<std::vector<std::string>, std::pair<std::size_t, std::size_t>> picture() const {
        std::vector<std::string> rows;
        for (const std::vector<std::string>& cells : cells_) {
            std::string row;
            for (const std::string& cell : cells) {
                row += cell.empty() || cell == kWideRest ? " " : cell;
            }
            rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
        }
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        const auto cursor =
            wrap_pending_ ? std::pair{row_ + 1, std::size_t{0}} : std::pair{row_, column_};
        return {rows, cursor};
    }

  private:
    // The second column of a wide character.
    static inline const std::string kWideRest = std::string(1, '\0');

    // The cell a combining mark goes on: the character before the cursor, in the cursor's row.
    void combine(std::string_view mark) {
        std::size_t column = wrap_pending_ ? column_ + 1 : column_;
        if (column == 0 || row_ >= cells_.size()) return;
        --column;
        if (column > 0 && column < cells_[row_].size() && cells_[row_][column] == kWideRest) {
            --column;
        }
        if (column < cells_[row_].size() && !cells_[row_][column].empty()) {
            cells_[row_][column] += mark;
        }
    }

    // A UTF-8 character, or one byte that starts none, which a terminal shows on its own.
    std::size_t character_length(std::string_view bytes) const {
        const auto lead = static_cast<unsigned char>(bytes[0]);
        if (!utf8_ || lead < 0xC2 || lead > 0xF4) return 1;
        const std::size_t wanted = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::size_t length = 1;
        while (length < wanted && length < bytes.size() &&
               (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) {
            ++length;
        }
        return length;
    }

    std::string& cell(std::size_t row, std::size_t column) {
        if (cells_.size() <= row) cells_.resize(row + 1);
        if (cells_[row].size() <= column) cells_[row].resize(column + 1);
        return cells_[row][column];
    }

    void control(char final, std::size_t count) {
        wrap_pending_ = false;
        if (final == 'A') row_ -= std::min(row_, count);
        if (final == 'C') column_ = std::min(width_ - 1, column_ + count);
        if ((final == 'K' || final == 'J') && row_ < cells_.size() &&
            column_ < cells_[row_].size()) {
            cells_[row_].resize(column_);
        }
        if (final == 'J' && row_ < cells_.size()) cells_.resize(row_ + 1);
    }

    void draw(std::string_view character) {
        const int width = widths_->width(character);
        if (width < 0) return;
        if (width == 0) {
            combine(character);
            return;
        }
        const auto columns = static_cast<std::size_t>(width);
        if (wrap_pending_ || column_ + columns > width_) {
            ++row_;
            column_ = 0;
            wrap_pending_ = false;
        }
        cell(row_, column_) = std::string(character) == " " ? "" : std::string(character);
        for (std::size_t extra = 1; extra < columns; ++extra) {
            cell(row_, column_ + extra) = kWideRest;
        }
        column_ += columns;
        if (column_ >= width_) {
            column_ = width_ - 1;
            wrap_pending_ = true;
        }
    }

    std::size_t width_;
    bool utf8_;
    const console::CharacterWidths* widths_;
    std::vector<std::vector<std::string>> cells_;
    std::size_t row_ = 0;
    std::size_t column_;
    bool wrap_pending_ = false;
};

}  // namespace fuzz
