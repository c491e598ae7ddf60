// SPDX-License-Identifier: MIT
#pragma once
// The text screen and keyboard, on the controlling terminal rather than standard input and
// output: texts shown at once in the terminal's charset, edited line input, single keys without
// echo. Every failure ends the program with the error line; the break key ends it with 255.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "console/character_widths.hpp"
#include "console/key.hpp"
#include "console/key_decoder.hpp"
#include "console/line_editor.hpp"
#include "console/text_encoder.hpp"

namespace console {

class Console {
  public:
    // Takes the terminal's charset from the current locale.
    [[gnu::noinline]] Console();
    [[gnu::noinline]] ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Shows a text given in UTF-8.
    [[gnu::noinline]] void write(std::string_view text);
    // Moves to the start of the next line.
    [[gnu::noinline]] void end_line();
    // Reads an edited line and keeps its first `kept_characters` characters, in the terminal's
    // charset.
    [[gnu::noinline]] std::string read_line(std::size_t kept_characters);
    // Waits for an ordinary key; extended keys are passed over. Keys typed ahead count.
    [[gnu::noinline]] Key wait_key();

    // How long an Esc alone waits for more before it counts as the Esc key: short, so the key
    // answers at once.
    static constexpr int kEscapeTimeoutMs = 50;
    // How long the rest of an escape sequence (or character) already begun may take: long
    // enough for bytes that a remote login delivers apart.
    static constexpr int kSequenceTimeoutMs = 150;

  private:
    void send(std::string_view bytes, const void* caller);
    Key next_key(const void* caller);
    void read_keys(const void* caller);
    bool input_within(int milliseconds, const void* caller);
    void take_line_ends(std::vector<Key>& keys);
    Layout layout() const;
    void show_again(const void* caller);

    int terminal_;
    TextEncoder encoder_;
    CharacterWidths widths_;
    KeyDecoder decoder_;
    LineEditor editor_;
    std::deque<Key> keys_;
    // What the current line shows before the cursor, apart from a line being edited: a prompt
    // or a difference line, shown again after a stop.
    std::string shown_;
    bool editing_ = false;
    // Bytes typed before raw mode was set that are still to be read.
    std::size_t typed_ahead_;
    bool after_carriage_return_ = false;
};

}  // namespace console
