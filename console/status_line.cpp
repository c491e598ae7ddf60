// SPDX-License-Identifier: MIT
#include "console/status_line.hpp"

#include <algorithm>

#include "console/output_batch.hpp"
#include "console/raw_terminal.hpp"

namespace console {
namespace {

bool starts_character(char byte, bool utf8) {
    return !utf8 || (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

std::size_t characters_in(std::string_view bytes, bool utf8) {
    return static_cast<std::size_t>(std::count_if(
        bytes.begin(), bytes.end(), [utf8](char byte) { return starts_character(byte, utf8); }));
}

// The first `count` characters of `bytes`.
std::string first_characters(std::string_view bytes, std::size_t count, bool utf8) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < bytes.size(); ++end) {
        if (starts_character(bytes[end], utf8) && characters++ == count) break;
    }
    return std::string(bytes.substr(0, end));
}

// The terminal's width; where it does not tell, the text screen's 80.
std::size_t columns() {
    const unsigned width = raw_terminal::columns();
    return width == 0 ? 80 : width;
}

}  // namespace

int StatusLine::show(std::string_view text) {
    // Cut to the terminal's width, so that it never wraps. Blanks keep off the last column,
    // which a terminal that cannot erase may leave for the next row at once.
    const std::size_t room = columns() - (erases_ ? 0 : 1);
    const std::string shown = first_characters(text, room, utf8_);
    const std::size_t width = characters_in(shown, utf8_);
    if (width == 0) return erase();
    // Written over the line from its start, the cursor left at that start: a terminal that
    // re-wraps the line when it narrows keeps the cursor on the line's first row, and from
    // there the eraser takes away every row of it.
    std::string bytes = erases_ ? "\r\x1b[J" : "\r";
    bytes += shown;
    // Blanks over the rest of a longer status before, no wider than the terminal is now.
    const std::size_t covered = std::min(width_, room);
    if (!erases_ && width < covered) bytes.append(covered - width, ' ');
    bytes += '\r';
    // A status that did not go out has nothing for the eraser to take away.
    if (const int error = output_batch::add(bytes); error != 0) return error;
    width_ = std::max(width, width_);
    raw_terminal::set_line_eraser(eraser());
    // Sent at once: a scan that never waits (on one processor) would otherwise keep it back.
    const int error = output_batch::send();
    if (error != 0) forget();
    return error;
}

int StatusLine::erase() {
    if (width_ == 0) return 0;
    int error = output_batch::add(eraser());
    // Sent at once, so that a break from outside knows whether the status is still there.
    if (error == 0) error = output_batch::send();
    forget();
    return error;
}

void StatusLine::forget() {
    // Also after a write that failed: what it left on screen is unknown, and a terminal that
    // failed is not written to again for it, so that the error line names the first failure.
    width_ = 0;
    raw_terminal::set_line_eraser({});
}

std::string StatusLine::eraser() const {
    if (erases_) return "\r\x1b[J";
    // No wider than the terminal is now, so that the blanks themselves never wrap.
    std::string blanks(std::min(width_, columns() - 1) + 2, ' ');
    blanks.front() = blanks.back() = '\r';
    return blanks;
}

}  // namespace console
