// SPDX-License-Identifier: MIT
#pragma once
// The text screen and keyboard, on the controlling terminal rather than standard input and
// output: texts shown at once in the terminal's charset, edited line input, single keys without
// echo. Every failure ends the program with the error line; the break key ends it with 255.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/character_widths.hpp"
#include "console/key.hpp"
#include "console/key_decoder.hpp"
#include "console/line_editor.hpp"
#include "console/pasted_line_feeds.hpp"
#include "console/text_encoder.hpp"

namespace console {

class Console {
  public:
    // Takes the terminal's charset from the current locale.
    [[gnu::noinline]] Console();
    // Sends what is still to be shown.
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
    // Whether an ordinary key typed ahead is there, so that the next wait_key answers without
    // waiting: what is typed is taken, without waiting.
    [[gnu::noinline]] bool keys_waiting();
    // Waits until `wake` is readable or `timeout_ms` have passed (0: no wait, -1: no limit),
    // without reading the terminal: the quit key ends the program at once, other keys stay
    // unread, for the next key waits in order or, where none comes, for the shell.
    [[gnu::noinline]] void watch_keys(int wake, int timeout_ms);
    // Shows `text` (UTF-8) as a status on the current line, which must be empty, in place of
    // the status shown before, cut to the terminal's width. The next text or line end takes it
    // away first, without a trace, whatever changes of size came meanwhile.
    [[gnu::noinline]] void show_status(std::string_view text);
    // Takes the status away, leaving the cursor at the start of the empty line.
    [[gnu::noinline]] void clear_status();

    // How long an Esc alone waits for more before it counts as the Esc key: short, so the key
    // answers at once.
    static constexpr int kEscapeTimeoutMs = 50;
    // How long the rest of an escape sequence (or character) already begun may take: long
    // enough for bytes that a remote login delivers apart.
    static constexpr int kSequenceTimeoutMs = 150;
    // How long the size stays as it is before the line being edited is shown again for it: a
    // drag of the window's edge changes it many times, a few milliseconds apart in a terminal
    // window, and a quarter of a second apart in tmux, which passes sizes on no more often.
    static constexpr int kResizeSettledMs = 300;

  private:
    void send(std::string_view bytes, const void* caller);
    void flush(const void* caller);
    void erase_status(const void* caller);
    std::string status_eraser() const;
    Key next_key(const void* caller);
    void read_keys(const void* caller);
    // Back to raw mode after a watch, before the terminal is read.
    void end_watch(const void* caller);
    void read_typed(const void* caller);
    void take(std::vector<Key>& keys);
    [[noreturn]] void end_with_break();
    // What a wait for the terminal's input came to.
    enum class Waited { Input, Quiet, Interrupted };
    Waited wait_for_input(int milliseconds, const void* caller);
    bool input_within(int milliseconds, const void* caller);
    // Looks whether input has come while a pasted line feed still counts, waiting for it at
    // most `longest_ms` (-1: for as long as it counts); false when a signal cut the look short.
    bool look_for_pasted_line_feed(int longest_ms, const void* caller);
    // The width the terminal reports, 0 where it cannot tell.
    unsigned reported_columns() const;
    Layout layout() const;
    int columns() const;
    void show_again(const void* caller);
    void show_resized(const void* caller);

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
    // The size changed while a line was edited: it is shown again once the size settles.
    bool resize_due_ = false;
    // Bytes typed before raw mode was set that are still to be read.
    std::size_t typed_ahead_;
    PastedLineFeeds line_feeds_;
    // Whether the terminal erases and moves its cursor on request; if not, a status is blanked
    // out and the line editor keeps to backspace, blank and line end.
    bool erases_;
    // Characters of the status on the current line, the widest since it was first shown; 0
    // when none is shown. Not part of `shown_`: the next text or line end takes it away.
    std::size_t status_width_ = 0;
    // The quit key signals while the files are read: see watch_keys.
    bool watching_ = false;
};

}  // namespace console
