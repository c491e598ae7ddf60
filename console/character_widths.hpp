// SPDX-License-Identifier: MIT
#pragma once
// How many columns the terminal gives a character of its charset: 1 for most, 2 for wide (CJK)
// ones, 0 for combining marks, -1 for controls (C0, DEL and the C1 range U+0080 to U+009F),
// which a terminal acts on instead of showing.

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

class CharacterWidths {
  public:
    // For the terminal's charset; `utf8` when the terminal is taken to speak UTF-8.
    CharacterWidths(std::string_view codeset, bool utf8);
    ~CharacterWidths();
    CharacterWidths(const CharacterWidths&) = delete;
    CharacterWidths& operator=(const CharacterWidths&) = delete;

    // The width of one character, given by its bytes; bytes that form no character show as
    // one replacement character.
    int width(std::string_view character) const;
    // The columns a text takes, controls counting none.
    std::size_t columns(std::string_view text) const;

  private:
    std::u32string code_points(std::string_view text) const;
    int width_of(char32_t code_point) const;

    // The system's decoder of the charset and its table of widths.
    struct System;

    System* system_;
};

}  // namespace console
