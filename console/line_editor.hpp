// SPDX-License-Identifier: MIT
#pragma once
// Line input as the text screen's keyboard did it: typed characters are echoed, Backspace or
// Ctrl-S takes the last one back, Esc or Ctrl-A the whole line, Ctrl-D and Ctrl-F copy the next
// character or the rest of the previous line, Enter ends the line. Pure: keys in, echo out.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "console/key.hpp"

namespace console {

// A line, one element per character, each in the terminal's charset.
using Line = std::vector<std::string>;

struct Edit {
    std::string echo;              // what the terminal shows for the key
    std::optional<Line> finished;  // set by Enter: the whole line as typed
};

class LineEditor {
  public:
    static constexpr std::size_t kMaxCharacters = 126;

    // One key of input. After Enter the finished line becomes the one that Ctrl-D and Ctrl-F
    // copy from, and the next key starts a new line.
    Edit press(const Key& key);

  private:
    void append(const std::string& character, std::string& echo);
    void erase_last(std::string& echo);
    void recall(std::size_t count, std::string& echo);

    Line line_;
    Line previous_;
};

}  // namespace console
