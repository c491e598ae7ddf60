// SPDX-License-Identifier: MIT
#include "console/console.hpp"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "console/raw_terminal.hpp"
#include "console/runtime_error.hpp"

namespace console {
namespace {

int open_terminal(const void* caller) {
    if (const int error = raw_terminal::open(); error != 0) end_with_runtime_error(error, caller);
    return raw_terminal::fd();
}

}  // namespace

Console::Console()
    : terminal_(open_terminal(__builtin_return_address(0))),
      encoder_(nl_langinfo(CODESET)),
      decoder_({.utf8 = encoder_.utf8(), .break_byte = raw_terminal::quit_key()}) {}

Console::~Console() { raw_terminal::restore(); }

void Console::write(std::string_view text) {
    send(encoder_.encode(text), __builtin_return_address(0));
}

void Console::end_line() { send("\r\n", __builtin_return_address(0)); }

std::string Console::read_line(std::size_t kept_characters) {
    const void* caller = __builtin_return_address(0);
    for (;;) {
        Edit edit = editor_.press(next_key(caller));
        send(edit.echo, caller);
        if (edit.finished) {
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
    while (!bytes.empty()) {
        const ssize_t written = ::write(terminal_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            end_with_runtime_error(errno, caller);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

Key Console::next_key(const void* caller) {
    while (keys_.empty()) read_keys(caller);
    Key key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void Console::read_keys(const void* caller) {
    std::vector<Key> keys;
    if (decoder_.waiting() && !input_within(kEscapeTimeoutMs, caller)) {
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
        decoder_.feed({bytes, static_cast<std::size_t>(count)}, keys);
    }
    for (const Key& key : keys) {
        if (key.kind == KeyKind::Break) raw_terminal::break_program();
    }
    keys_.insert(keys_.end(), keys.begin(), keys.end());
}

bool Console::input_within(int milliseconds, const void* caller) {
    pollfd terminal{.fd = terminal_, .events = POLLIN, .revents = 0};
    for (;;) {
        const int ready = poll(&terminal, 1, milliseconds);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) end_with_runtime_error(errno, caller);
    }
}

}  // namespace console
