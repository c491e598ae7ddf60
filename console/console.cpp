// SPDX-License-Identifier: MIT
#include "console/console.hpp"

#include <algorithm>
#include <utility>

#include "console/output_batch.hpp"

namespace console {
namespace {

// A break or stop that comes while the program is still starting waits for its handler, so
// that it acts as it does later: held from before main runs.
[[gnu::constructor(101)]] void hold_signals_from_the_start() { raw_terminal::hold_signals(); }

}  // namespace

Console::Console(std::string device)
    : device_(std::move(device)),
      encoder_(raw_terminal::charset()),
      widths_(raw_terminal::charset(), encoder_.utf8()),
      erases_(raw_terminal::understands_controls()),
      keys_(encoder_.utf8()),
      editor_([this](std::string_view character) { return widths_.width(character); }),
      status_(erases_, encoder_.utf8()) {}

Failure Console::open() {
    const int error = raw_terminal::open(device_.c_str(), erases_);
    if (error == 0) {
        keys_.start(raw_terminal::quit_key(),
                    static_cast<std::size_t>(raw_terminal::typed_ahead()));
    }
    return {error, __builtin_return_address(0)};
}

Failure Console::close() {
    int error = send(raw_terminal::take_keypad_given_back());
    if (error == 0) error = flush();
    if (error == 0) error = raw_terminal::give_back();
    return {error, __builtin_return_address(0)};
}

Failure Console::write(std::string_view text) {
    const std::string bytes = encoder_.encode(text);
    int error = status_.erase();
    if (error == 0) error = send(bytes);
    shown_ += bytes;
    return {error, __builtin_return_address(0)};
}

Failure Console::end_line() {
    int error = status_.erase();
    if (error == 0) error = send("\r\n");
    shown_.clear();
    return {error, __builtin_return_address(0)};
}

Failure Console::show_status(std::string_view text) {
    return {status_.show(encoder_.encode(text)), __builtin_return_address(0)};
}

Failure Console::clear_status() { return {status_.erase(), __builtin_return_address(0)}; }

Failure Console::read_line(std::size_t kept_characters, std::string& line) {
    const void* place = __builtin_return_address(0);
    editing_ = true;
    // The screen the line is drawn on; only a change of size lays it out again.
    editor_.set_layout(layout());
    for (;;) {
        Key key;
        if (const int error = next_key(key); error != 0) return {error, place};
        // A resize noticed only now is laid out before the key's echo.
        if (raw_terminal::take_resized()) {
            if (const int error = show_resized(); error != 0) return {error, place};
        }
        Edit edit = editor_.press(key);
        if (const int error = send(edit.echo); error != 0) return {error, place};
        if (edit.finished) {
            editing_ = false;
            shown_.clear();
            line.clear();
            const std::size_t kept = std::min(kept_characters, edit.finished->size());
            for (std::size_t index = 0; index < kept; ++index) line += (*edit.finished)[index];
            return {};
        }
    }
}

Failure Console::keys_waiting(bool& waiting) {
    int error = 0;
    // Extended keys alone do not answer: wait_key passes over them and waits all the same.
    if (!keys_.ordinary_waiting()) {
        error = raw_terminal::watch_for_quit(false);
        if (error == 0) error = keys_.read_so_far();
    }
    waiting = keys_.ordinary_waiting();
    return {error, __builtin_return_address(0)};
}

Failure Console::wait_key(Key& key) {
    do {
        if (const int error = next_key(key); error != 0) {
            return {error, __builtin_return_address(0)};
        }
    } while (key.kind != KeyKind::Character);
    return {};
}

Failure Console::watch_keys(int wake, int timeout_ms) {
    const void* place = __builtin_return_address(0);
    if (raw_terminal::take_resumed()) {
        if (const int error = show_again(); error != 0) return {error, place};
    }
    // The terminal is read only for a key wait: keys typed meanwhile are the next wait's, or
    // the shell's. Watched even where nothing is waited for, so that the quit key signals
    // while the caller reads what follows a difference.
    if (!raw_terminal::watching_for_quit()) {
        if (const int error = raw_terminal::watch_for_quit(true); error != 0) {
            return {error, place};
        }
        // Typed before, a quit key came as a byte, which must still break.
        if (const int error = keys_.read_so_far(); error != 0) return {error, place};
    }
    if (timeout_ms == 0) return {};
    // What is on screen when the program waits is all it has written.
    if (const int error = flush(); error != 0) return {error, place};
    // While a pasted line feed still counts, the terminal is watched for it as well, and the
    // watch lasts no longer: the caller watches again.
    const int line_feed_ms = keys_.line_feed_watch_ms();
    const bool for_line_feed = line_feed_ms >= 0;
    const int timeout =
        for_line_feed && (timeout_ms < 0 || line_feed_ms < timeout_ms) ? line_feed_ms : timeout_ms;
    // A signal (a stop and continue) only cuts the watch short. The terminal is watched for its
    // hangup too, which ends the program before it writes again.
    raw_terminal::Woken woken;
    if (const int error = raw_terminal::wait(
            {.wake = wake, .input = for_line_feed, .timeout_ms = timeout}, woken);
        error != 0) {
        return {error, place};
    }
    if (woken.hung_up) raw_terminal::hang_up();
    if (woken.input) keys_.line_feed_seen();
    return {};
}

int Console::send(std::string_view bytes) { return output_batch::add(bytes); }

int Console::flush() { return output_batch::send(); }

int Console::next_key(Key& key) {
    if (keys_.empty()) {
        if (const int error = flush(); error != 0) return error;
    }
    while (keys_.empty()) {
        if (const int error = read_keys(); error != 0) return error;
    }
    key = keys_.take_first();
    return 0;
}

int Console::read_keys() {
    // Back to raw mode after a watch, before the terminal is read.
    if (const int error = raw_terminal::watch_for_quit(false); error != 0) return error;
    if (raw_terminal::take_resumed()) {
        if (const int error = show_again(); error != 0) return error;
    }
    if (raw_terminal::take_resized()) size_changes_.noticed(editing_);
    if (size_changes_.due()) {
        // A signal (the next change, a stop) starts the wait for the size to settle over.
        TypedKeys::Waited waited = TypedKeys::Waited::Quiet;
        if (const int error = keys_.wait_for_input(SizeChanges::kSettledMs, waited); error != 0) {
            return error;
        }
        if (waited == TypedKeys::Waited::Interrupted) return 0;
        size_changes_.shown_again();
        if (const int error = show_resized(); error != 0) return error;
    }
    return keys_.read();
}

Layout Console::layout() const {
    // A terminal that cannot tell its width is taken as one that never wraps.
    const unsigned width = raw_terminal::columns();
    return {.start_column = widths_.columns(shown_),
            .width = width >= 2 ? width : 0u,
            .moves_cursor = erases_,
            .prompt = shown_};
}

int Console::show_resized() {
    // Where the prompt and the name now stand depends on whether the terminal wrapped its rows
    // again (tmux, screen) or kept them as they stood, cut or padded (xterm, the Linux
    // console): the editor shows them again where it can tell on both.
    if (const int error = send(editor_.show_resized(layout())); error != 0) return error;
    return flush();
}

int Console::show_again() {
    // Back from a stop, the shell has had the terminal: the line the user was at is written
    // again from the start of the row the cursor is on.
    std::string line = "\r" + shown_;
    if (editing_) {
        editor_.set_layout(layout());
        line += editor_.redraw();
    }
    if (const int error = send(line); error != 0) return error;
    return flush();
}

}  // namespace console
