// SPDX-License-Identifier: MIT
#include "console/typed_keys.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "console/output_batch.hpp"
#include "console/raw_terminal.hpp"

namespace console {
namespace {

[[noreturn]] void end_with_break() {
    // The screen as it would be had every text gone out at once, then the break takes the
    // status off it; a terminal that takes nothing more does not stop the break.
    [[maybe_unused]] const int ignored = output_batch::send();
    raw_terminal::break_program();
}

}  // namespace

void TypedKeys::start(int break_byte, std::size_t typed_ahead) {
    // The break key is the one the terminal had, known only once it is open.
    decoder_ = KeyDecoder({.utf8 = utf8_, .break_byte = break_byte});
    typed_ahead_ = typed_ahead;
}

bool TypedKeys::ordinary_waiting() const {
    return std::any_of(keys_.begin(), keys_.end(),
                       [](const Key& key) { return key.kind == KeyKind::Character; });
}

Key TypedKeys::take_first() {
    Key key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

int TypedKeys::read() {
    if (decoder_.waiting()) {
        const int timeout = decoder_.lone_escape() ? kEscapeTimeoutMs : kSequenceTimeoutMs;
        bool within = false;
        if (const int error = input_within(timeout, within); error != 0) return error;
        if (!within) {
            std::vector<Key> keys;
            decoder_.expire(keys);
            take(keys);
            return 0;
        }
    }
    // Waiting for a key anyway, the program looks for a pasted line feed first.
    bool interrupted = false;
    if (const int error = look_for_pasted_line_feed(-1, interrupted); error != 0) return error;
    return interrupted ? 0 : read_typed();
}

int TypedKeys::read_so_far() {
    // A look cut short changes nothing here: the input is looked at all the same.
    bool interrupted = false;
    if (const int error = look_for_pasted_line_feed(0, interrupted); error != 0) return error;
    bool within = false;
    if (const int error = input_within(0, within); error != 0) return error;
    return within ? read_typed() : 0;
}

int TypedKeys::wait_for_input(int milliseconds, Waited& waited) {
    if (const int error = output_batch::send(); error != 0) return error;
    raw_terminal::Woken woken;
    if (const int error = raw_terminal::wait({.timeout_ms = milliseconds}, woken); error != 0) {
        return error;
    }
    waited = woken.input ? Waited::Input : woken.interrupted ? Waited::Interrupted : Waited::Quiet;
    return 0;
}

int TypedKeys::line_feed_watch_ms() { return line_feeds_.watch_ms(PastedLineFeeds::Clock::now()); }

int TypedKeys::input_within(int milliseconds, bool& within) {
    for (;;) {
        Waited waited = Waited::Quiet;
        if (const int error = wait_for_input(milliseconds, waited); error != 0) return error;
        within = waited == Waited::Input;
        if (waited != Waited::Interrupted) return 0;
    }
}

int TypedKeys::look_for_pasted_line_feed(int longest_ms, bool& interrupted) {
    interrupted = false;
    const int counts_ms = line_feed_watch_ms();
    if (counts_ms < 0) return 0;
    const int wait_ms = longest_ms < 0 ? counts_ms : std::min(counts_ms, longest_ms);
    Waited waited = Waited::Quiet;
    if (const int error = wait_for_input(wait_ms, waited); error != 0) return error;
    if (waited == Waited::Input) line_feeds_.input_seen();
    interrupted = waited == Waited::Interrupted;
    return 0;
}

int TypedKeys::read_typed() {
    // Keys typed ahead by the thousand come in few reads.
    char bytes[4096];
    const ssize_t count = raw_terminal::read(bytes, sizeof bytes);
    if (count < 0) return errno == EINTR ? 0 : errno;
    // End of input on a terminal means it has hung up, as SIGHUP tells.
    if (count == 0) raw_terminal::hang_up();
    // Typed before raw mode, carriage returns came through the line discipline as line
    // feeds: there they are still Enter.
    const std::size_t converted = std::min(typed_ahead_, static_cast<std::size_t>(count));
    std::replace(bytes, bytes + converted, '\n', '\r');
    typed_ahead_ -= converted;
    std::vector<Key> keys;
    decoder_.feed({bytes, static_cast<std::size_t>(count)}, keys);
    take(keys);
    return 0;
}

void TypedKeys::take(std::vector<Key>& keys) {
    for (const Key& key : keys) {
        if (key.kind == KeyKind::Break) end_with_break();
    }
    line_feeds_.take(keys, keys_, PastedLineFeeds::Clock::now());
}

}  // namespace console
