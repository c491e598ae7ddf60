// SPDX-License-Identifier: MIT
#pragma once
// The keys as the terminal sends them, in order: read and decoded, line feeds typed before raw
// mode taken as Enter, the line feed of a pasted CR LF dropped. The break key, and the end of
// the terminal's input (a hangup), end the program at once with 255.

#include <cstddef>
#include <deque>

#include "console/key.hpp"
#include "console/key_decoder.hpp"
#include "console/pasted_line_feeds.hpp"

namespace console {

class TypedKeys {
  public:
    // What a wait for the terminal's input came to.
    enum class Waited { Input, Quiet, Interrupted };

    // How long an Esc alone waits for more before it counts as the Esc key: short, so the key
    // answers at once.
    static constexpr int kEscapeTimeoutMs = 50;
    // How long the rest of an escape sequence (or character) already begun may take: long
    // enough for bytes that a remote login delivers apart.
    static constexpr int kSequenceTimeoutMs = 150;

    explicit TypedKeys(bool utf8) : utf8_(utf8), decoder_({.utf8 = utf8}) {}

    // Once the terminal is open: its quit key (-1: none) and how many bytes were typed before
    // raw mode.
    void start(int break_byte, std::size_t typed_ahead);

    bool empty() const { return keys_.empty(); }
    // Whether an ordinary key is among those read: extended keys alone answer no key wait.
    bool ordinary_waiting() const;
    // The first key read; there must be one.
    Key take_first();

    // Reads the next keys, waiting for them or for the rest of a sequence begun; comes back
    // with none when a signal cut the wait short. Returns 0, or the system's error code.
    [[nodiscard]] int read();
    // Reads what is typed by now, without waiting for more.
    [[nodiscard]] int read_so_far();
    // Waits at most `milliseconds` (-1: no limit) for input, without reading it, once what is
    // kept back has been sent.
    [[nodiscard]] int wait_for_input(int milliseconds, Waited& waited);

    // For a wait of the caller's: for how many milliseconds input that comes still counts as
    // the line feed of a pasted CR LF (-1: none would), and that it came.
    int line_feed_watch_ms();
    void line_feed_seen() { line_feeds_.input_seen(); }

  private:
    [[nodiscard]] int input_within(int milliseconds, bool& within);
    // Looks whether input has come while a pasted line feed still counts, waiting for it at
    // most `longest_ms` (-1: for as long as it counts); sets `interrupted` when a signal cut
    // the look short.
    [[nodiscard]] int look_for_pasted_line_feed(int longest_ms, bool& interrupted);
    [[nodiscard]] int read_typed();
    void take(std::vector<Key>& keys);

    bool utf8_;
    KeyDecoder decoder_;
    std::deque<Key> keys_;
    // Bytes typed before raw mode was set that are still to be read.
    std::size_t typed_ahead_ = 0;
    PastedLineFeeds line_feeds_;
};

}  // namespace console
