// SPDX-License-Identifier: MIT
#pragma once
// The terminal (the controlling one, or one a test names), put into raw mode and application
// keypad mode for the whole run and given back exactly as it was on every way out: a regular
// end, an error, the break key, SIGINT, SIGTERM, SIGHUP or SIGQUIT from outside (which act as a
// break), a hangup, and every other signal that ends a program. A SIGTSTP gives it back while
// stopped and takes it again when continued in the foreground. A signal ends the program even
// while the terminal's output is stopped: the last writes give up on a terminal that takes
// nothing for a while.
//
// This is the terminal's system side: the rest of the layer reaches the terminal only through
// these calls (the output batch writes through write()), so that another system's console
// stands in for this file alone.

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace console::raw_terminal {

// The controlling terminal, whichever it is; on Windows the process's console.
extern const char* const kControllingTerminal;

// The charset the terminal's texts and keys are in, as the locale names it; on Windows UTF-8,
// which write() gives the console as UTF-16.
const char* charset();
// Whether the terminal moves its cursor, erases and sets its keypad's mode on request.
bool understands_controls();

// Holds back the signals the terminal handles until open() has its handlers in place, so that
// one arriving while the program starts is not taken by its default action. Called at start.
void hold_signals();

// Opens the terminal `device` without making it the controlling terminal and puts it into raw
// mode: no echo, no line discipline, no signal or flow-control keys, no CR-to-LF translation.
// With `keypad`, the request for application keypad mode goes out with the program's first
// text. A terminal opened before is let go. Returns 0, or the system's error code.
int open(const char* device, bool keypad);
// Writes all of `bytes` to the terminal, as write_whole does. Safe in a signal handler.
int write(const char* bytes, std::size_t size);
// The quit key of the settings found at start, or -1 when the terminal has none.
int quit_key();
// How many bytes were typed ahead, before raw mode was set: the line discipline has already
// turned their carriage returns into line feeds.
int typed_ahead();
// On: the quit key makes the line discipline send SIGQUIT (a break) and every other key stays
// unread, for the next key read or, at the end, for the shell; off: raw mode as open() set it.
// Kept across a stop. Returns 0, or the system's error code.
int watch_for_quit(bool on);
// Whether the quit watch is on.
bool watching_for_quit();
// Reads what the terminal has, as read(2) does, waiting for a first byte.
ssize_t read(char* bytes, std::size_t size);
// A wait for `wake` to become readable, where it is not -1, and with `input` for the terminal's
// input; the terminal's hangup is seen either way.
struct Wait {
    int wake = -1;
    bool input = true;
    int timeout_ms = -1;  // 0: a look without waiting, -1: no limit
};
// What ended it, apart from the wake-up; none set when the time ran out.
struct Woken {
    bool input = false;
    bool hung_up = false;      // the terminal, input waited for or not
    bool interrupted = false;  // by a signal
};
// Returns 0, or the system's error code.
int wait(const Wait& wait, Woken& woken);
// The width the terminal reports, 0 where it cannot tell.
unsigned columns();
// What gives the keypad its ordinary keys back, once, while the program has asked for its own;
// empty otherwise. Part of the program's last text on a regular end or an error.
std::string_view take_keypad_given_back();
// True once after the program was continued after a stop and took the terminal again: what
// the terminal showed may be gone.
bool take_resumed();
// True once after the terminal changed its size: rows may have been cut or wrapped again.
bool take_resized();
// Gives the terminal its settings from before, for good: from here on no signal is taken and
// raw mode never comes back, unless a terminal is opened anew. Returns 0, or the system's error
// code. Safe in a signal handler.
int give_back();
// What takes a passing text (a status) off the current line, written before "^C" when a break
// ends the program, so that a break from outside leaves no trace of it either; empty while the
// line shows none. Safe against a signal that comes while it changes.
void set_line_eraser(std::string_view bytes);
// True where the terminal has hung up (closed, its session gone): it takes nothing more.
bool hung_up();
// The end after a hangup, however it was seen first (SIGHUP, a read that finds the end or an
// input or output error of a terminal that hung up): nothing more is written to the terminal,
// which is given back as far as it still takes settings, and the program ends with exit code
// 255, as for a break. Safe in a signal handler.
[[noreturn]] void hang_up();
// The break: drops pending input, sends what the program has written but kept back, takes a
// passing text off the line, writes "^C" and a line end while the terminal is there, restores
// it and ends the program with exit code 255. Safe in a signal handler.
[[noreturn]] void break_program();

}  // namespace console::raw_terminal
