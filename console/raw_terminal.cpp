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
volatile sig_atomic_t raw = 0;

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void on_break_signal(int) { break_program(); }

int install_break_handlers() {
    struct sigaction action {};
    action.sa_handler = on_break_signal;
    sigfillset(&action.sa_mask);
    for (const int signal : kBreakSignals) {
        if (sigaction(signal, &action, nullptr) != 0) return errno;
    }
    return 0;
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
    if (tcgetattr(terminal, &saved) != 0) return errno;
    if (const int error = install_break_handlers(); error != 0) return error;
    const termios settings = raw_settings(saved);
    raw = 1;
    if (tcsetattr(terminal, TCSANOW, &settings) != 0) return errno;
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
