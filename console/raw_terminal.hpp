// SPDX-License-Identifier: MIT
#pragma once
// The controlling terminal, put into raw mode for the whole run and given back exactly as it
// was on every way out: a regular end, an error, the break key, and SIGINT, SIGTERM, SIGHUP or
// SIGQUIT from outside, which all act as a break. A SIGTSTP gives it back while stopped.

#include <termios.h>

namespace console::raw_terminal {

// Opens /dev/tty without making it the controlling terminal and puts it into raw mode: no echo,
// no line discipline, no signal or flow-control keys, no CR-to-LF translation. Returns 0, or the
// system's error code.
int open();
// The terminal's file descriptor, once open.
int fd();
// The quit key of the settings found at start, or -1 when the terminal has none.
int quit_key();
// Gives the terminal its settings from before; safe in a signal handler.
void restore();
// The break: drops pending input, writes "^C" and a line end while the terminal is there,
// restores it and ends the program with exit code 255. Safe in a signal handler.
[[noreturn]] void break_program();

}  // namespace console::raw_terminal
