// SPDX-License-Identifier: MIT
#pragma once
// Line input as the text screen's keyboard did it: typed characters are echoed, Backspace or
// Ctrl-S takes the last one back, Esc or Ctrl-A the whole line, Ctrl-D and Ctrl-F copy the next
// character or the rest of the previous line, Enter (carriage return) ends the line; other
// control characters are ignored. Pure: keys in, echo out. The echo ends each full row with a
// line end of its own, erases a character by its width on the screen and goes up explicitly
// over a row's start, since a terminal's backspace stops at the left edge; on a terminal that
// cannot move its cursor it shows the prompt and the line afresh on a new row instead.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.hpp"

namespace console {

// A line, one element per character (a base character with the combining marks on it), each
// in the terminal's charset.
using Line = std::vector<std::string>;

struct Edit {
    std::string echo;              // what the terminal shows for the key
    std::optional<Line> finished;  // set by Enter: the whole line as typed
};

// Columns of one character on the screen: 0 for a combining mark, -1 for a control.
using WidthOf = std::function<int(std::string_view character)>;

// Where the line starts on the screen: the column after the prompt, and the terminal's width
// (below 2 when it is not known, taken as a line that never wraps).
struct Layout {
    std::size_t start_column = 0;
    std::size_t width = 0;
    // Whether the terminal moves its cursor up and forward and erases to the end of a row on
    // request; one that cannot has only backspace, blank and line end.
    bool moves_cursor = true;
    // What the row shows before the line, in the terminal's charset: shown again with it on a
    // new row where a terminal that cannot move its cursor would have to go up.
    std::string prompt{};
};

class LineEditor {
  public:
    static constexpr std::size_t kMaxCharacters = 126;

    explicit LineEditor(WidthOf width_of);

    // The screen the next keys are echoed on.
    void set_layout(Layout layout) { layout_ = layout; }
    // One key of input. After Enter the finished line becomes the one that Ctrl-D and Ctrl-F
    // copy from, and the next key starts a new line.
    Edit press(const Key& key);
    // The echo that shows the line typed so far again, from its start column.
    std::string redraw() const;
    // After the terminal changed its size: the echo that shows the prompt and the line again in
    // place of those shown before, laid out for `resized`, the screen the next keys are echoed
    // on; where the terminal cannot move its cursor, afresh on a new row.
    std::string show_resized(const Layout& resized);

  private:
    struct Shown {
        std::string bytes;
        std::size_t width;
    };

    void append(const Shown& character, std::string& echo);
    void erase_last(std::string& echo);
    void recall(std::size_t count, std::string& echo);
    void show_afresh(std::string& echo) const;
    struct Place {
        std::size_t start;    // columns from the start of the prompt's row
        std::size_t padding;  // columns left empty before it, at the end of a row too short
    };
    // Where the character at `index` of the line is shown.
    Place place_of(std::size_t index) const;
    // The columns from the prompt's start that the echo's line ends keep apart, the last up to
    // the cursor.
    std::vector<std::size_t> stretches_apart() const;
    // The rows from the first of `stretches` to the cursor on a terminal `width` wide.
    static std::size_t rows_to_cursor(const std::vector<std::size_t>& stretches, std::size_t width);
    std::size_t padding_at(std::size_t column, std::size_t width) const;
    bool wraps() const { return layout_.width >= 2; }

    WidthOf width_of_;
    Layout layout_;
    std::vector<Shown> line_;
    std::vector<Shown> previous_;
};

}  // namespace console
