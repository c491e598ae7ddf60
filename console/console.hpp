// SPDX-License-Identifier: MIT
#pragma once
// The text screen and keyboard, on the controlling terminal rather than standard input and
// output: texts shown at once in the terminal's charset, edited line input, single keys without
// echo. Every call returns its failure, named by the place that made the call, for the
// program's entry to end the run with; the break key ends the program at once with 255.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/character_widths.hpp"
#include "console/failure.hpp"
#include "console/key.hpp"
#include "console/key_decoder.hpp"
#include "console/line_editor.hpp"
#include "console/pasted_line_feeds.hpp"
#include "console/text_encoder.hpp"

namespace console {

// The calls are never inlined, so that each failure names its caller's place in the program.
class Console {
  public:
    // Takes the terminal's charset from the current locale; opens nothing yet.
    Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Opens the controlling terminal and puts it into raw mode, before any other call.
    [[nodiscard, gnu::noinline]] Failure open();
    // Sends what is still to be shown and gives the terminal back as it was: the last call. A
    // terminal left in raw mode is a failure like any other, not a quiet end.
    [[nodiscard, gnu::noinline]] Failure close();

    // Shows a text given in UTF-8.
    [[nodiscard, gnu::noinline]] Failure write(std::string_view text);
    // Moves to the start of the next line.
    [[nodiscard, gnu::noinline]] Failure end_line();
    // Reads an edited line into `line` and keeps its first `kept_characters` characters, in the
    // terminal's charset.
    [[nodiscard, gnu::noinline]] Failure read_line(std::size_t kept_characters, std::string& line);
    // Waits for an ordinary key, into `key`; extended keys are passed over. Keys typed ahead
    // count.
    [[nodiscard, gnu::noinline]] Failure wait_key(Key& key);
    // Sets `waiting` when an ordinary key typed ahead is there, so that the next wait_key
    // answers without waiting. Takes what is typed so far, without waiting for more.
    [[nodiscard, gnu::noinline]] Failure keys_waiting(bool& waiting);
    // Waits until `wake` is readable or `timeout_ms` have passed (0: no wait, -1: no limit),
    // without reading the terminal: the quit key ends the program at once, other keys stay
    // unread, for the next key waits in order or, where none comes, for the shell.
    [[nodiscard, gnu::noinline]] Failure watch_keys(int wake, int timeout_ms);
    // Shows `text` (UTF-8) as a status on the current line, which must be empty, in place of
    // the status shown before, cut to the terminal's width. The next text or line end takes it
    // away first, without a trace, whatever changes of size came meanwhile.
    [[nodiscard, gnu::noinline]] Failure show_status(std::string_view text);
    // Takes the status away, leaving the cursor at the start of the empty line.
    [[nodiscard, gnu::noinline]] Failure clear_status();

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
    // The steps below return 0 or the system's error code; the public call that made them
    // adds its place.
    [[nodiscard]] int send(std::string_view bytes);
    [[nodiscard]] int flush();
    [[nodiscard]] int erase_status();
    // Takes the status as gone from the screen.
    void forget_status();
    std::string status_eraser() const;
    [[nodiscard]] int next_key(Key& key);
    [[nodiscard]] int read_keys();
    // Back to raw mode after a watch, before the terminal is read.
    [[nodiscard]] int end_watch();
    // Reads what is typed by now, without waiting for more.
    [[nodiscard]] int read_typed_so_far();
    [[nodiscard]] int read_typed();
    void take(std::vector<Key>& keys);
    [[noreturn]] void end_with_break();
    // What a wait for the terminal's input came to.
    enum class Waited { Input, Quiet, Interrupted };
    [[nodiscard]] int wait_for_input(int milliseconds, Waited& waited);
    [[nodiscard]] int input_within(int milliseconds, bool& within);
    // Looks whether input has come while a pasted line feed still counts, waiting for it at
    // most `longest_ms` (-1: for as long as it counts); sets `interrupted` when a signal cut
    // the look short.
    [[nodiscard]] int look_for_pasted_line_feed(int longest_ms, bool& interrupted);
    // The width the terminal reports, 0 where it cannot tell.
    unsigned reported_columns() const;
    Layout layout() const;
    int columns() const;
    [[nodiscard]] int show_again();
    [[nodiscard]] int show_resized();

    int terminal_ = -1;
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
    std::size_t typed_ahead_ = 0;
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
