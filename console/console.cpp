// SPDX-License-Identifier: MIT
#include "console/console.hpp"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "console/raw_terminal.hpp"
#include "console/runtime_error.hpp"
#include "console/system_calls.hpp"

namespace console {
namespace {

// A break or stop that comes while the program is still starting waits for its handler, so
// that it acts as it does later: held from before main runs.
[[gnu::constructor(101)]] void hold_signals_from_the_start() { raw_terminal::hold_signals(); }

int open_terminal(const void* caller) {
    if (const int error = raw_terminal::open(); error != 0) end_with_runtime_error(error, caller);
    return raw_terminal::fd();
}

}  // namespace

Console::Console()
    : terminal_(open_terminal(__builtin_return_address(0))),
      encoder_(nl_langinfo(CODESET)),
      widths_(nl_langinfo(CODESET), encoder_.utf8()),
      decoder_({.utf8 = encoder_.utf8(), .break_byte = raw_terminal::quit_key()}),
      editor_([this](std::string_view character) { return widths_.width(character); }),
      typed_ahead_(static_cast<std::size_t>(raw_terminal::typed_ahead())) {}

Console::~Console() {
    // A terminal left in raw mode is an error like any other, not a quiet end.
    if (const int error = raw_terminal::give_back(); error != 0) {
        end_with_runtime_error(error, __builtin_return_address(0));
    }
}

void Console::write(std::string_view text) {
    const std::string bytes = encoder_.encode(text);
    send(bytes, __builtin_return_address(0));
    shown_ += bytes;
}

void Console::end_line() {
    send("\r\n", __builtin_return_address(0));
    shown_.clear();
}

std::string Console::read_line(std::size_t kept_characters) {
    const void* caller = __builtin_return_address(0);
    editing_ = true;
    for (;;) {
        const Key key = next_key(caller);
        editor_.set_layout(layout());
        Edit edit = editor_.press(key);
        send(edit.echo, caller);
        if (edit.finished) {
            editing_ = false;
            shown_.clear();
            std::string line;
            const std::size_t kept = std::min(kept_characters, edit.finished->size());
            for (std::size_t index = 0; index < kept; ++index) line += (*edit.finished)[index];
            return line;
        }
    }
}

Key Console::wait_key() {
    const void* caller = __builtin_return_address(0);
    for (;;) {
        Key key = next_key(caller);
        if (key.kind == KeyKind::Character) return key;
    }
}

void Console::send(std::string_view bytes, const void* caller) {
    if (const int error = write_whole(terminal_, bytes.data(), bytes.size()); error != 0) {
        end_with_runtime_error(error, caller);
    }
}

Key Console::next_key(const void* caller) {
    while (keys_.empty()) read_keys(caller);
    Key key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void Console::read_keys(const void* caller) {
    if (raw_terminal::take_resumed()) show_again(caller);
    std::vector<Key> keys;
    const int timeout = decoder_.lone_escape() ? kEscapeTimeoutMs : kSequenceTimeoutMs;
    if (decoder_.waiting() && !input_within(timeout, caller)) {
        decoder_.expire(keys);
    } else {
        char bytes[256];
        const ssize_t count = ::read(terminal_, bytes, sizeof bytes);
        if (count < 0) {
            if (errno == EINTR) return;
            end_with_runtime_error(errno, caller);
        }
        // End of input on a terminal means it has hung up, which is a break as SIGHUP is.
        if (count == 0) raw_terminal::break_program();
        // Typed before raw mode, carriage returns came through the line discipline as line
        // feeds: there they are still Enter.
        const std::size_t converted = std::min(typed_ahead_, static_cast<std::size_t>(count));
        std::replace(bytes, bytes + converted, '\n', '\r');
        typed_ahead_ -= converted;
        decoder_.feed({bytes, static_cast<std::size_t>(count)}, keys);
    }
    for (const Key& key : keys) {
        if (key.kind == KeyKind::Break) raw_terminal::break_program();
    }
    take_line_ends(keys);
}

void Console::take_line_ends(std::vector<Key>& keys) {
    for (Key& key : keys) {
        // A pasted CR LF is one line end: the carriage return was Enter, the line feed goes
        // with it.
        const bool part_of_line_end = after_carriage_return_ && key.is('\n');
        after_carriage_return_ = key.is('\r');
        if (!part_of_line_end) keys_.push_back(std::move(key));
    }
}

bool Console::input_within(int milliseconds, const void* caller) {
    pollfd terminal{.fd = terminal_, .events = POLLIN, .revents = 0};
    for (;;) {
        const int ready = poll(&terminal, 1, milliseconds);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) end_with_runtime_error(errno, caller);
    }
}

Layout Console::layout() const {
    winsize size{};
    // A terminal that cannot tell its width is taken as one that never wraps.
    const bool known = ioctl(terminal_, TIOCGWINSZ, &size) == 0 && size.ws_col >= 2;
    return {.start_column = widths_.columns(shown_), .width = known ? size.ws_col : 0u};
}

void Console::show_again(const void* caller) {
    // Back from a stop, the shell has had the terminal: the line the user was at is written
    // again from the start of the row the cursor is on.
    std::string line = "\r" + shown_;
    if (editing_) {
        editor_.set_layout(layout());
        line += editor_.redraw();
    }
    send(line, caller);
}

}  // namespace console
