// SPDX-License-Identifier: MIT
#pragma once
// The text screen and keyboard, on the controlling terminal rather than standard input and
// output: texts shown at once in the terminal's charset, edited line input, single keys without
// echo. Every call returns its failure, named by the place that made the call, for the
// program's entry to end the run with; the break key ends the program at once with 255.

#include <cstddef>
#include <string>
#include <string_view>

#include "console/character_widths.hpp"
#include "console/failure.hpp"
#include "console/key.hpp"
#include "console/line_editor.hpp"
#include "console/raw_terminal.hpp"
#include "console/size_changes.hpp"
#include "console/status_line.hpp"
#include "console/text_encoder.hpp"
#include "console/typed_keys.hpp"

namespace console {

// The calls are never inlined, so that each failure names its caller's place in the program.
class Console {
  public:
    // Takes the terminal's charset from the current locale; opens nothing yet. The terminal is
    // `device` (a test's own, say), the controlling one by default.
    explicit Console(std::string device = raw_terminal::kControllingTerminal);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Opens the terminal and puts it into raw mode, before any other call.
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

  private:
    // The steps below return 0 or the system's error code; the public call that made them
    // adds its place.
    [[nodiscard]] int send(std::string_view bytes);
    [[nodiscard]] int flush();
    [[nodiscard]] int next_key(Key& key);
    [[nodiscard]] int read_keys();
    Layout layout() const;
    [[nodiscard]] int show_again();
    [[nodiscard]] int show_resized();

    std::string device_;
    TextEncoder encoder_;
    CharacterWidths widths_;
    // Whether the terminal erases and moves its cursor on request; if not, a status is blanked
    // out and the line editor keeps to backspace, blank and line end.
    bool erases_;
    TypedKeys keys_;
    LineEditor editor_;
    // What the current line shows before the cursor, apart from a line being edited and the
    // status: a prompt or a difference line, shown again after a stop.
    std::string shown_;
    bool editing_ = false;
    SizeChanges size_changes_;
    StatusLine status_;
};

}  // namespace console
