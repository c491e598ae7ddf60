// SPDX-License-Identifier: MIT
#include "console/console.hpp"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/output_batch.hpp"
#include "console/raw_terminal.hpp"

namespace console {
namespace {

// A break or stop that comes while the program is still starting waits for its handler, so
// that it acts as it does later: held from before main runs.
[[gnu::constructor(101)]] void hold_signals_from_the_start() { raw_terminal::hold_signals(); }

// Only a terminal that says nothing of itself, or that it is dumb, is taken not to know the
// sequences that move its cursor, erase and set its keypad's mode.
bool terminal_has_controls() {
    const char* type = std::getenv("TERM");
    return type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
}

std::size_t characters_in(std::string_view bytes, bool utf8) {
    if (!utf8) return bytes.size();
    return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

// The first `count` characters of `bytes`.
std::string first_characters(std::string_view bytes, std::size_t count, bool utf8) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < bytes.size(); ++end) {
        const bool starts_one = !utf8 || (static_cast<unsigned char>(bytes[end]) & 0xC0) != 0x80;
        if (starts_one && characters++ == count) break;
    }
    return std::string(bytes.substr(0, end));
}

}  // namespace

Console::Console()
    : encoder_(nl_langinfo(CODESET)),
      widths_(nl_langinfo(CODESET), encoder_.utf8()),
      decoder_({.utf8 = encoder_.utf8()}),
      editor_([this](std::string_view character) { return widths_.width(character); }),
      erases_(terminal_has_controls()) {}

Failure Console::open() {
    const int error = raw_terminal::open(erases_);
    if (error == 0) {
        terminal_ = raw_terminal::fd();
        // The break key is the one the terminal had, known only once it is open.
        decoder_ = KeyDecoder({.utf8 = encoder_.utf8(), .break_byte = raw_terminal::quit_key()});
        typed_ahead_ = static_cast<std::size_t>(raw_terminal::typed_ahead());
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
    int error = erase_status();
    if (error == 0) error = send(bytes);
    shown_ += bytes;
    return {error, __builtin_return_address(0)};
}

Failure Console::end_line() {
    int error = erase_status();
    if (error == 0) error = send("\r\n");
    shown_.clear();
    return {error, __builtin_return_address(0)};
}

Failure Console::show_status(std::string_view text) {
    const void* place = __builtin_return_address(0);
    // Cut to the terminal's width, so that it never wraps. Blanks keep off the last column,
    // which a terminal that cannot erase may leave for the next row at once.
    const auto room = static_cast<std::size_t>(columns()) - (erases_ ? 0 : 1);
    const std::string shown = first_characters(encoder_.encode(text), room, encoder_.utf8());
    const std::size_t width = characters_in(shown, encoder_.utf8());
    if (width == 0) return {erase_status(), place};
    // Written over the line from its start, the cursor left at that start: a terminal that
    // re-wraps the line when it narrows keeps the cursor on the line's first row, and from
    // there the eraser takes away every row of it.
    std::string bytes = erases_ ? "\r\x1b[J" : "\r";
    bytes += shown;
    // Blanks over the rest of a longer status before, no wider than the terminal is now.
    const std::size_t covered = std::min(status_width_, room);
    if (!erases_ && width < covered) bytes.append(covered - width, ' ');
    bytes += '\r';
    // A status that did not go out has nothing for the eraser to take away.
    if (const int error = send(bytes); error != 0) return {error, place};
    status_width_ = std::max(width, status_width_);
    raw_terminal::set_line_eraser(status_eraser());
    // Sent at once: a scan that never waits (on one processor) would otherwise keep it back.
    const int error = flush();
    if (error != 0) forget_status();
    return {error, place};
}

Failure Console::clear_status() { return {erase_status(), __builtin_return_address(0)}; }

int Console::erase_status() {
    if (status_width_ == 0) return 0;
    int error = send(status_eraser());
    // Sent at once, so that a break from outside knows whether the status is still there.
    if (error == 0) error = flush();
    forget_status();
    return error;
}

void Console::forget_status() {
    // Also after a write that failed: what it left on screen is unknown, and a terminal that
    // failed is not written to again for it, so that the error line names the first failure.
    status_width_ = 0;
    raw_terminal::set_line_eraser({});
}

std::string Console::status_eraser() const {
    if (erases_) return "\r\x1b[J";
    // No wider than the terminal is now, so that the blanks themselves never wrap.
    std::string blanks(std::min<std::size_t>(status_width_, columns() - 1) + 2, ' ');
    blanks.front() = blanks.back() = '\r';
    return blanks;
}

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
    // Extended keys alone do not answer: wait_key passes over them and waits all the same.
    const auto ordinary = [this] {
        return std::any_of(keys_.begin(), keys_.end(),
                           [](const Key& key) { return key.kind == KeyKind::Character; });
    };
    int error = 0;
    if (!ordinary()) {
        error = end_watch();
        if (error == 0) error = read_typed_so_far();
    }
    waiting = ordinary();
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
    if (!watching_) {
        if (const int error = raw_terminal::watch_for_quit(true); error != 0) {
            return {error, place};
        }
        watching_ = true;
        // Typed before, a quit key came as a byte, which must still break.
        if (const int error = read_typed_so_far(); error != 0) return {error, place};
    }
    if (timeout_ms == 0) return {};
    // What is on screen when the program waits is all it has written.
    if (const int error = flush(); error != 0) return {error, place};
    // While a pasted line feed still counts, the terminal is watched for it as well, and the
    // watch lasts no longer: the caller watches again.
    const int line_feed_ms = line_feeds_.watch_ms(PastedLineFeeds::Clock::now());
    const bool for_line_feed = line_feed_ms >= 0;
    const int timeout =
        for_line_feed && (timeout_ms < 0 || line_feed_ms < timeout_ms) ? line_feed_ms : timeout_ms;
    // The terminal is watched for its hangup too, which ends the program before it writes
    // again.
    const short for_input = for_line_feed ? POLLIN : 0;
    pollfd ready[] = {{.fd = wake, .events = POLLIN, .revents = 0},
                      {.fd = terminal_, .events = for_input, .revents = 0}};
    // A signal (a stop and continue) only cuts the watch short.
    if (poll(ready, 2, timeout) < 0 && errno != EINTR) return {errno, place};
    if ((ready[1].revents & POLLHUP) != 0) raw_terminal::hang_up();
    if ((ready[1].revents & POLLIN) != 0) line_feeds_.input_seen();
    return {};
}

int Console::end_watch() {
    if (!watching_) return 0;
    if (const int error = raw_terminal::watch_for_quit(false); error != 0) return error;
    watching_ = false;
    return 0;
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
    key = std::move(keys_.front());
    keys_.pop_front();
    return 0;
}

int Console::read_keys() {
    if (const int error = end_watch(); error != 0) return error;
    if (raw_terminal::take_resumed()) {
        if (const int error = show_again(); error != 0) return error;
    }
    if (raw_terminal::take_resized() && editing_) resize_due_ = true;
    if (resize_due_) {
        // A drag brings many changes of size in a row: the line is shown again once, when no
        // change has come for a while, or at once when a key comes. A signal (the next change,
        // a stop) starts over.
        Waited waited = Waited::Quiet;
        if (const int error = wait_for_input(kResizeSettledMs, waited); error != 0) return error;
        if (waited == Waited::Interrupted) return 0;
        resize_due_ = false;
        if (const int error = show_resized(); error != 0) return error;
    }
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

int Console::read_typed_so_far() {
    // A look cut short changes nothing here: the input is looked at all the same.
    bool interrupted = false;
    if (const int error = look_for_pasted_line_feed(0, interrupted); error != 0) return error;
    bool within = false;
    if (const int error = input_within(0, within); error != 0) return error;
    return within ? read_typed() : 0;
}

int Console::read_typed() {
    // Keys typed ahead by the thousand come in few reads.
    char bytes[4096];
    const ssize_t count = ::read(terminal_, bytes, sizeof bytes);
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

void Console::take(std::vector<Key>& keys) {
    for (const Key& key : keys) {
        if (key.kind == KeyKind::Break) end_with_break();
    }
    line_feeds_.take(keys, keys_, PastedLineFeeds::Clock::now());
}

void Console::end_with_break() {
    // The screen as it would be had every text gone out at once, then the break takes the
    // status off it; a terminal that takes nothing more does not stop the break.
    [[maybe_unused]] const int ignored = output_batch::send();
    raw_terminal::break_program();
}

int Console::look_for_pasted_line_feed(int longest_ms, bool& interrupted) {
    interrupted = false;
    const int counts_ms = line_feeds_.watch_ms(PastedLineFeeds::Clock::now());
    if (counts_ms < 0) return 0;
    const int wait_ms = longest_ms < 0 ? counts_ms : std::min(counts_ms, longest_ms);
    Waited waited = Waited::Quiet;
    if (const int error = wait_for_input(wait_ms, waited); error != 0) return error;
    if (waited == Waited::Input) line_feeds_.input_seen();
    interrupted = waited == Waited::Interrupted;
    return 0;
}

int Console::wait_for_input(int milliseconds, Waited& waited) {
    if (const int error = flush(); error != 0) return error;
    pollfd terminal{.fd = terminal_, .events = POLLIN, .revents = 0};
    const int ready = poll(&terminal, 1, milliseconds);
    if (ready < 0 && errno != EINTR) return errno;
    waited = ready > 0 ? Waited::Input : ready == 0 ? Waited::Quiet : Waited::Interrupted;
    return 0;
}

int Console::input_within(int milliseconds, bool& within) {
    for (;;) {
        Waited waited = Waited::Quiet;
        if (const int error = wait_for_input(milliseconds, waited); error != 0) return error;
        within = waited == Waited::Input;
        if (waited != Waited::Interrupted) return 0;
    }
}

unsigned Console::reported_columns() const {
    winsize size{};
    return ioctl(terminal_, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0u;
}

Layout Console::layout() const {
    // A terminal that cannot tell its width is taken as one that never wraps.
    const unsigned width = reported_columns();
    return {.start_column = widths_.columns(shown_),
            .width = width >= 2 ? width : 0u,
            .moves_cursor = erases_,
            .prompt = shown_};
}

int Console::columns() const {
    // Where the terminal does not tell, the text screen's 80.
    const unsigned width = reported_columns();
    return width == 0 ? 80 : static_cast<int>(width);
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
