// SPDX-License-Identifier: MIT
#include "console/raw_terminal.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace console::raw_terminal {
namespace {

// Written by open() before any handler can run, then only read.
int terminal = -1;
termios saved{};
termios raw_mode{};
volatile sig_atomic_t raw = 0;

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void on_break_signal(int) { break_program(); }

int install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    return sigaction(signal, &action, nullptr) == 0 ? 0 : errno;
}

// A stop from outside (a terminal has no suspend key in raw mode) hands the terminal back for
// as long as the program is stopped, and takes it again when the program goes on.
void on_stop_signal(int) {
    const int error = errno;
    restore();
    install(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    // Continued: the pending stop has been taken.
    install(SIGTSTP, on_stop_signal);
    raw = 1;
    // Continued in the background, the terminal is the shell's: SIGTTOU, let through here,
    // stops the program again until it is brought to the foreground and the terminal is its.
    // A break, let through as well, still ends it meanwhile.
    if (tcgetpgrp(terminal) != getpgrp()) {
        sigset_t waking;
        sigemptyset(&waking);
        sigaddset(&waking, SIGTTOU);
        for (const int signal : kBreakSignals) sigaddset(&waking, signal);
        sigprocmask(SIG_UNBLOCK, &waking, nullptr);
    }
    tcsetattr(terminal, TCSANOW, &raw_mode);
    errno = error;
}

int install_handlers() {
    for (const int signal : kBreakSignals) {
        if (const int error = install(signal, on_break_signal); error != 0) return error;
    }
    return install(SIGTSTP, on_stop_signal);
}

termios raw_settings(termios settings) {
    settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

}  // namespace

int open() {
    terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return errno;
    if (terminal <= STDERR_FILENO) {
        // A standard stream was closed and the terminal took its number: moved above them, it
        // never gets what is meant for the standard output, such as the error line.
        const int above = fcntl(terminal, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        ::close(terminal);
        terminal = above;
        if (terminal < 0) return error;
    }
    if (tcgetattr(terminal, &saved) != 0) return errno;
    raw_mode = raw_settings(saved);
    if (const int error = install_handlers(); error != 0) return error;
    raw = 1;
    if (tcsetattr(terminal, TCSANOW, &raw_mode) != 0) return errno;
    return 0;
}

int fd() { return terminal; }

int quit_key() {
    const cc_t key = saved.c_cc[VQUIT];
    return key == _POSIX_VDISABLE ? -1 : key;
}

void restore() {
    if (raw == 0) return;
    const int error = errno;
    tcsetattr(terminal, TCSANOW, &saved);
    raw = 0;
    errno = error;
}

void break_program() {
    if (terminal >= 0) {
        tcflush(terminal, TCIFLUSH);
        static constexpr char kBreakEcho[] = "^C\r\n";
        // A terminal that has hung up takes nothing more; the break goes on regardless.
        [[maybe_unused]] const ssize_t written = write(terminal, kBreakEcho, sizeof kBreakEcho - 1);
    }
    restore();
    _exit(255);
}

}  // namespace console::raw_terminal
