// SPDX-License-Identifier: MIT
#include "console/raw_terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/output_batch.hpp"
#include "console/runtime_error.hpp"
#include "console/system_calls.hpp"

namespace console::raw_terminal {
namespace {

// Application keypad mode, asked for with raw mode: the keypad's Enter, digits and signs send
// sequences of their own, which tell them from the main keys (a terminal multiplexer sends a
// line feed for the keypad's Enter otherwise).
constexpr char kKeypadOwnKeys[] = "\x1b=";
constexpr char kKeypadGivenBack[] = "\x1b>";

// The terminal's settings as they stand. Marked Raw before they change to raw, so that a
// break let through meanwhile still gives them back.
//   Saved -> Raw    open(); the stop handler, once continued
//   Raw   -> Saved  give_back() (for good: every signal is blocked first); the stop handler
enum Settings : sig_atomic_t { Saved, Raw };
// Which raw mode the program wants; kept across a stop.
//   Plain     <-> QuitWatch  watch_for_quit()
enum RawKind : sig_atomic_t { Plain, QuitWatch };
// Whose modes the keypad has; the program's only where the terminal knows them.
//   Theirs -> Ours    open(); the stop handler, once continued
//   Ours   -> Theirs  keypad_due(): whoever writes the sequence that gives it back
enum Keypad : sig_atomic_t { Theirs, Ours };

// Everything the signal handlers share with the rest of the program, in one place. Only the
// volatile fields are written once handlers can run, each as a whole (sig_atomic_t).
//
//   field               written by                            read by
//   fd, saved, raw_mode, open(), before any handler can run    everyone
//    quit_watch_mode, keypad_known, typed_ahead
//   mask_at_start, held hold_signals(), before any handler    open()
//   settings            take_raw_mode(): open(), watch_for_   restore(): give_back(), the
//                       quit(), the stop handler; restore()   stop, break and ending handlers
//   raw_kind            watch_for_quit()                      take_raw_mode(): also the stop
//                                                             handler
//   keypad              open(), the stop handler,             every way out, the stop handler
//                       keypad_due()
//   line_eraser(_length) set_line_eraser()                    the break and ending handlers
//   resumed             the stop handler, take_resumed()      take_resumed()
//   resized             the resize handler, take_resized()    take_resized()
// The one other state a handler reads is the batch of what is written, kept with its own table
// in output_batch.cpp: its bytes are the batch's alone, whoever sends them.
struct Shared {
    int fd = -1;
    termios saved{};
    termios raw_mode{};
    // Raw mode in which the quit key signals, for the watch while the files are read.
    termios quit_watch_mode{};
    // Whether the terminal knows the keypad's modes.
    bool keypad_known = false;
    int typed_ahead = 0;
    sigset_t mask_at_start{};
    bool held = false;
    volatile sig_atomic_t settings = Saved;
    volatile sig_atomic_t raw_kind = Plain;
    volatile sig_atomic_t keypad = Theirs;
    // Wide enough for blanks over a status on any real terminal's line.
    char line_eraser[1024]{};
    volatile sig_atomic_t line_eraser_length = 0;
    volatile sig_atomic_t resumed = 0;
    volatile sig_atomic_t resized = 0;
};
Shared shared;

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Signals sent from outside whose default action ends the program.
constexpr int kEndingSignals[] = {SIGUSR1,   SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,   SIGXFSZ,
                                  SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT, SIGSYS};
// Signals the program's own faults raise.
constexpr int kFaultSignals[] = {SIGABRT, SIGILL, SIGTRAP, SIGSEGV, SIGBUS, SIGFPE};

void on_break_signal(int) { break_program(); }
// SIGHUP is a hangup where the terminal has hung up; sent from outside, it is a break.
void on_hangup_signal(int) {
    if (hung_up()) hang_up();
    break_program();
}

int install(int signal, void (*handler)(int), int flags = SA_RESTART) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    return sigaction(signal, &action, nullptr) == 0 ? 0 : errno;
}

// The signals from outside that end the program by default, the real-time ones included.
sigset_t ending_from_outside() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kEndingSignals) sigaddset(&signals, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&signals, signal);
    return signals;
}

// Every signal the terminal is given back for, except the faults: those are not held back.
sigset_t handled_from_outside() {
    sigset_t signals = ending_from_outside();
    for (const int signal : kBreakSignals) sigaddset(&signals, signal);
    sigaddset(&signals, SIGTSTP);
    return signals;
}

void block_every_signal() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
}

// Whether the program's writes to the terminal wait for as long as it takes nothing (its output
// stopped), or give up after a while, so that a way out is never held there.
void wait_for_the_terminal(bool wait) {
    const int flags = retry_interrupted([] { return fcntl(shared.fd, F_GETFL); });
    if (flags < 0) return;
    const int wanted = wait ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    retry_interrupted([&] { return fcntl(shared.fd, F_SETFL, wanted); });
}

template <std::size_t size>
void write_text(const char (&text)[size]) {
    write_whole(shared.fd, text, size - 1);
}

// A way out begins: output stopped (XOFF) goes on again, so that the last texts reach the
// screen, and writes give up on a terminal that still takes nothing.
void begin_ending() {
    wait_for_the_terminal(false);
    tcflow(shared.fd, TCOON);
}

// The last texts of a way out in order, each only once the terminal has taken those before
// it, so that a terminal that takes nothing holds the end for one give-up at most.
void write_last(std::string_view eraser, std::string_view end) {
    if (output_batch::send_from_handler() != 0) return;
    if (write_whole(shared.fd, eraser.data(), eraser.size()) != 0) return;
    write_whole(shared.fd, end.data(), end.size());
}

std::string_view current_line_eraser() {
    return {shared.line_eraser, static_cast<std::size_t>(shared.line_eraser_length)};
}

// Whether the keypad is still to be given back; true once.
bool keypad_due() {
    if (shared.keypad != Ours) return false;
    shared.keypad = Theirs;
    return true;
}

int restore() {
    if (shared.settings != Raw) return 0;
    if (retry_interrupted([] { return tcsetattr(shared.fd, TCSANOW, &shared.saved); }) != 0) {
        return errno;
    }
    shared.settings = Saved;
    return 0;
}

int take_raw_mode() {
    // Marked first: a break let through while the settings change still gives them back.
    shared.settings = Raw;
    const termios& mode = shared.raw_kind == QuitWatch ? shared.quit_watch_mode : shared.raw_mode;
    if (retry_interrupted([&] { return tcsetattr(shared.fd, TCSANOW, &mode); }) != 0) {
        return errno;
    }
    return 0;
}

// From a handler: the signal again, now to take its default action.
void take_default_action(int signal) {
    install(signal, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    raise(signal);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);
}

// A signal that ends the program: what was kept back is sent and the terminal given back, then
// the signal takes its default action, so that whoever sent it sees the program ended by it.
void on_ending_signal(int signal) {
    begin_ending();
    write_last(current_line_eraser(), keypad_due() ? kKeypadGivenBack : "");
    give_back();
    take_default_action(signal);
}

// A stop from outside (a terminal has no suspend key in raw mode) hands the terminal back for
// as long as the program is stopped, and takes it again when the program goes on.
void on_stop_signal(int) {
    const int error = errno;
    // The shell gets the keypad as it gave it, even with the terminal's output stopped.
    wait_for_the_terminal(false);
    if (keypad_due()) write_text(kKeypadGivenBack);
    wait_for_the_terminal(true);
    restore();
    take_default_action(SIGTSTP);
    // Continued: the pending stop has been taken. Installed without SA_RESTART, so that a wait
    // for a key returns and shows again what the user was at.
    install(SIGTSTP, on_stop_signal, 0);
    // Continued in the background, the terminal is the shell's: SIGTTOU, let through here,
    // stops the program again until it is brought to the foreground and the terminal is its.
    // A break, let through as well, still ends it meanwhile.
    if (tcgetpgrp(shared.fd) != getpgrp()) {
        sigset_t waking;
        sigemptyset(&waking);
        sigaddset(&waking, SIGTTOU);
        for (const int signal : kBreakSignals) sigaddset(&waking, signal);
        sigprocmask(SIG_UNBLOCK, &waking, nullptr);
    }
    // Going on in cooked mode would show keys as typed and take them a line at a time.
    if (const int failure = take_raw_mode(); failure != 0) {
        end_with_runtime_error_in_handler(failure);
    }
    if (shared.keypad_known) {
        write_text(kKeypadOwnKeys);
        shared.keypad = Ours;
    }
    shared.resumed = 1;
    errno = error;
}

// Installed without SA_RESTART, so that a wait for a key returns and the line being edited is
// laid out again for the new size.
void on_resize(int) { shared.resized = 1; }

// Installs a handler where nobody else has one: a sanitizer's fault report stays in charge of
// the faults it handles, and a signal ignored from the start stays ignored.
int install_where_default(int signal, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) return errno;
    if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) return 0;
    return install(signal, handler);
}

int install_handlers() {
    for (const int signal : kBreakSignals) {
        if (const int error =
                install(signal, signal == SIGHUP ? on_hangup_signal : on_break_signal);
            error != 0) {
            return error;
        }
    }
    sigset_t ending = ending_from_outside();
    for (const int signal : kFaultSignals) sigaddset(&ending, signal);
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (sigismember(&ending, signal) != 1) continue;
        if (const int error = install_where_default(signal, on_ending_signal); error != 0) {
            return error;
        }
    }
    if (const int error = install(SIGWINCH, on_resize, 0); error != 0) return error;
    return install(SIGTSTP, on_stop_signal, 0);
}

termios raw_settings(termios settings) {
    settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

// Nothing of a terminal opened before carries over to this one. Before any handler can run.
void start_afresh() {
    if (shared.fd >= 0) ::close(shared.fd);
    shared.fd = -1;
    shared.raw_kind = Plain;
    shared.keypad = Theirs;
    shared.line_eraser_length = 0;
    shared.resumed = 0;
    shared.resized = 0;
}

int take_terminal(const char* device, bool keypad) {
    start_afresh();
    shared.keypad_known = keypad;
    shared.fd = retry_interrupted([&] { return ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC); });
    if (shared.fd < 0) return errno;
    if (shared.fd <= STDERR_FILENO) {
        // A standard stream was closed and the terminal took its number: moved above them, it
        // never gets what is meant for the standard output, such as the error line.
        const int above = fcntl(shared.fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        ::close(shared.fd);
        shared.fd = above;
        if (shared.fd < 0) return error;
    }
    if (retry_interrupted([] { return tcgetattr(shared.fd, &shared.saved); }) != 0) return errno;
    shared.raw_mode = raw_settings(shared.saved);
    // Only the quit key signals (SIGQUIT, a break), and nothing typed before it is dropped
    // on its way: a break drops it anyway, and output must not be.
    shared.quit_watch_mode = shared.raw_mode;
    shared.quit_watch_mode.c_lflag |= ISIG | NOFLSH;
    shared.quit_watch_mode.c_cc[VINTR] = shared.quit_watch_mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (const int error = install_handlers(); error != 0) return error;
    if (const int error = take_raw_mode(); error != 0) return error;
    if (shared.keypad_known) {
        // Goes out with the first text, in the same write.
        if (const int error = output_batch::add(kKeypadOwnKeys); error != 0) return error;
        shared.keypad = Ours;
    }
    // In raw mode the line discipline counts every byte waiting, not only whole lines.
    if (retry_interrupted([] { return ioctl(shared.fd, FIONREAD, &shared.typed_ahead); }) != 0) {
        return errno;
    }
    return 0;
}

}  // namespace

const char* const kControllingTerminal = "/dev/tty";

const char* charset() { return nl_langinfo(CODESET); }

bool understands_controls() {
    // Only a terminal that says nothing of itself, or that it is dumb, is taken not to know the
    // sequences.
    const char* type = std::getenv("TERM");
    return type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
}

void hold_signals() {
    if (shared.held) return;
    const sigset_t signals = handled_from_outside();
    sigprocmask(SIG_BLOCK, &signals, &shared.mask_at_start);
    shared.held = true;
}

int open(const char* device, bool keypad) {
    hold_signals();
    const int error = take_terminal(device, keypad);
    // A signal that came meanwhile is taken now, by its handler.
    if (error == 0) sigprocmask(SIG_SETMASK, &shared.mask_at_start, nullptr);
    return error;
}

int write(const char* bytes, std::size_t size) { return write_whole(shared.fd, bytes, size); }

int quit_key() {
    const cc_t key = shared.saved.c_cc[VQUIT];
    return key == _POSIX_VDISABLE ? -1 : key;
}

int typed_ahead() { return shared.typed_ahead; }

int watch_for_quit(bool on) {
    if (watching_for_quit() == on) return 0;
    shared.raw_kind = on ? QuitWatch : Plain;
    return take_raw_mode();
}

bool watching_for_quit() { return shared.raw_kind == QuitWatch; }

ssize_t read(char* bytes, std::size_t size) { return ::read(shared.fd, bytes, size); }

int wait(const Wait& wait, Woken& woken) {
    // The wake-up first, then the terminal: looked at even where its input is not waited for,
    // so that its hangup is seen.
    pollfd ready[2];
    nfds_t count = 0;
    if (wait.wake >= 0) ready[count++] = {.fd = wait.wake, .events = POLLIN, .revents = 0};
    pollfd& terminal = ready[count++];
    const short events = wait.input ? POLLIN : 0;
    terminal = {.fd = shared.fd, .events = events, .revents = 0};
    woken = {};
    if (poll(ready, count, wait.timeout_ms) < 0) {
        if (errno != EINTR) return errno;
        woken.interrupted = true;
        return 0;
    }
    // Whatever the terminal says, a read tells what it is.
    woken.input = wait.input && terminal.revents != 0;
    woken.hung_up = (terminal.revents & POLLHUP) != 0;
    return 0;
}

unsigned columns() {
    winsize size{};
    return ioctl(shared.fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0u;
}

std::string_view take_keypad_given_back() {
    return keypad_due() ? std::string_view(kKeypadGivenBack) : std::string_view();
}

bool take_resumed() {
    if (shared.resumed == 0) return false;
    shared.resumed = 0;
    return true;
}

bool take_resized() {
    if (shared.resized == 0) return false;
    shared.resized = 0;
    return true;
}

int give_back() {
    block_every_signal();
    const int error = errno;
    const int failure = restore();
    errno = error;
    return failure;
}

void set_line_eraser(std::string_view bytes) {
    // Emptied first: a break meanwhile writes no half-copied eraser.
    shared.line_eraser_length = 0;
    const std::size_t length = std::min(bytes.size(), sizeof shared.line_eraser);
    if (length != 0) std::memcpy(shared.line_eraser, bytes.data(), length);
    shared.line_eraser_length = static_cast<sig_atomic_t>(length);
}

bool hung_up() {
    if (shared.fd < 0) return false;
    pollfd look{.fd = shared.fd, .events = 0, .revents = 0};
    return retry_interrupted([&] { return poll(&look, 1, 0); }) > 0 &&
           (look.revents & POLLHUP) != 0;
}

void hang_up() {
    block_every_signal();
    give_back();
    _exit(255);
}

void break_program() {
    block_every_signal();
    if (shared.fd >= 0) {
        begin_ending();
        retry_interrupted([] { return tcflush(shared.fd, TCIFLUSH); });
        // A terminal that has hung up takes nothing more; the break goes on regardless.
        write_last(current_line_eraser(), keypad_due() ? "^C\r\n\x1b>" : "^C\r\n");
    }
    give_back();
    _exit(255);
}

}  // namespace console::raw_terminal
