// SPDX-License-Identifier: MIT
// The terminal on Windows: the process's console itself (CONIN$ and CONOUT$), whatever the
// standard handles are, with processed input, line input and echo off, so that Ctrl-C comes as a
// key, and window input on, so that a change of size comes as a record. Its modes are given back
// on every way out: the end, an error, and the control events (Ctrl-Break, a close of the
// window, a logoff, a shutdown, or Ctrl-C sent from outside), which all act as a break. Texts go
// out as UTF-16, whatever the console's code pages, which are left as they are.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "console/output_batch.hpp"
#include "console/raw_terminal.hpp"
#include "console/win32/key_records.hpp"

namespace console::raw_terminal {
namespace {

// What the control handler, on a thread of its own, shares with the program's thread:
//
//   field                written by                  read by
//   input, output, modes open(), before the console  everyone
//                        is taken
//   taken                open(), give_back()         give_back(): also the handler
//   breaker              break_program()             write(), break_program()
//   line_eraser(_length) set_line_eraser()           break_program()
//   keys, records,       read(), wait(): the         the same
//    resized             program's thread alone
struct Shared {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    std::atomic<bool> taken = false;
    // The thread that breaks, once one does: from then on, only it writes.
    std::atomic<DWORD> breaker = 0;
    char line_eraser[1024]{};
    std::atomic<std::size_t> line_eraser_length = 0;
    // Bytes the records read have typed, not yet read.
    std::string keys;
    win32::KeyRecords records;
    bool resized = false;
};
Shared shared;

int last_error() { return static_cast<int>(GetLastError()); }

BOOL WINAPI on_control_event(DWORD) { break_program(); }

// Writes UTF-8 to the console as UTF-16, in pieces that end between characters; nothing is
// allocated, so that the control handler may write too.
int write_console(const char* bytes, std::size_t size) {
    constexpr std::size_t kPiece = 2048;
    while (size > 0) {
        std::size_t length = std::min(size, kPiece);
        while (length < size && length > 0 &&
               (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) {
            --length;
        }
        if (length == 0) length = std::min(size, kPiece);
        wchar_t wide[kPiece];
        const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), wide,
                                              static_cast<int>(kPiece));
        if (units <= 0) return last_error();
        for (DWORD sent = 0; sent < static_cast<DWORD>(units);) {
            DWORD written = 0;
            if (WriteConsoleW(shared.output, wide + sent, static_cast<DWORD>(units) - sent,
                              &written, nullptr) == 0) {
                return last_error();
            }
            sent += written;
        }
        bytes += length;
        size -= length;
    }
    return 0;
}

// Reads the records waiting, at most as many as are there when `wait` is false; a record of a
// new size is noted, and sets `resized_now`. Returns 0, or the system's error code.
int read_records(bool wait, bool& resized_now) {
    DWORD waiting = 0;
    if (!wait) {
        if (GetNumberOfConsoleInputEvents(shared.input, &waiting) == 0) return last_error();
        if (waiting == 0) return 0;
    }
    INPUT_RECORD records[256];
    DWORD count = 0;
    const DWORD wanted = wait ? DWORD{256} : std::min<DWORD>(waiting, 256);
    if (ReadConsoleInputW(shared.input, records, wanted, &count) == 0) return last_error();
    for (DWORD index = 0; index < count; ++index) {
        const INPUT_RECORD& record = records[index];
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) shared.resized = resized_now = true;
        // Mouse, focus and menu records are no keys.
        if (record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        shared.records.feed({.key_down = key.bKeyDown != 0,
                             .repeat_count = key.wRepeatCount,
                             .virtual_key = key.wVirtualKeyCode,
                             .character = static_cast<char16_t>(key.uChar.UnicodeChar),
                             .control_state = key.dwControlKeyState},
                            shared.keys);
    }
    return 0;
}

DWORD remaining_ms(int timeout_ms, ULONGLONG started) {
    if (timeout_ms < 0) return INFINITE;
    const ULONGLONG passed = GetTickCount64() - started;
    return passed >= static_cast<ULONGLONG>(timeout_ms) ? 0
                                                        : static_cast<DWORD>(timeout_ms - passed);
}

}  // namespace

const char* const kControllingTerminal = "CON";

const char* charset() { return "UTF-8"; }

// Written without sequences: the console of an older Windows, and Wine's, may not know them.
bool understands_controls() { return false; }

void hold_signals() {
    // In place from the start: a break before the console is taken ends the program as well.
    SetConsoleCtrlHandler(on_control_event, TRUE);
}

int open(const char*, bool) {
    // Nothing of a console opened before carries over.
    for (HANDLE* handle : {&shared.input, &shared.output}) {
        if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
        *handle = INVALID_HANDLE_VALUE;
    }
    shared.keys.clear();
    shared.records = {};
    shared.resized = false;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    shared.input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, share, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (shared.input == INVALID_HANDLE_VALUE) return last_error();
    shared.output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (shared.output == INVALID_HANDLE_VALUE) return last_error();
    if (GetConsoleMode(shared.input, &shared.input_mode) == 0 ||
        GetConsoleMode(shared.output, &shared.output_mode) == 0) {
        return last_error();
    }
    // Marked first: a break while the modes change still gives them back.
    shared.taken = true;
    const DWORD input_mode =
        (shared.input_mode & ~(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                               ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
        ENABLE_WINDOW_INPUT;
    if (SetConsoleMode(shared.input, input_mode) == 0) return last_error();
    const DWORD output_mode =
        shared.output_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    if (SetConsoleMode(shared.output, output_mode) == 0) return last_error();
    return 0;
}

int write(const char* bytes, std::size_t size) {
    const DWORD breaker = shared.breaker;
    if (breaker != 0 && breaker != GetCurrentThreadId()) return 0;
    return write_console(bytes, size);
}

int quit_key() { return -1; }

int typed_ahead() { return 0; }

// Ctrl-Break comes as a control event at any time: nothing to switch.
int watch_for_quit(bool) { return 0; }

bool watching_for_quit() { return true; }

ssize_t read(char* bytes, std::size_t size) {
    while (shared.keys.empty()) {
        if (shared.resized) {
            // As a signal cuts a read short on Linux, so that the new size is laid out first.
            errno = EINTR;
            return -1;
        }
        bool resized_now = false;
        if (const int error = read_records(true, resized_now); error != 0) {
            errno = error;
            return -1;
        }
    }
    const std::size_t count = std::min(size, shared.keys.size());
    std::memcpy(bytes, shared.keys.data(), count);
    shared.keys.erase(0, count);
    return static_cast<ssize_t>(count);
}

int wait(const Wait& wait, Woken& woken) {
    woken = {};
    HANDLE handles[2];
    DWORD count = 0;
    if (wait.wake >= 0) handles[count++] = LongToHandle(wait.wake);
    const DWORD input_at = count;
    if (wait.input) handles[count++] = shared.input;
    const ULONGLONG started = GetTickCount64();
    for (;;) {
        if (wait.input && !shared.keys.empty()) {
            woken.input = true;
            return 0;
        }
        const DWORD timeout = remaining_ms(wait.timeout_ms, started);
        const DWORD result = count == 0 ? (Sleep(timeout), WAIT_TIMEOUT)
                                        : WaitForMultipleObjects(count, handles, FALSE, timeout);
        if (result == WAIT_FAILED) return last_error();
        if (result == WAIT_TIMEOUT) return 0;
        // The console's input is signalled by every record: key releases, mouse and focus
        // records are read and passed over, and the wait goes on.
        if (result != WAIT_OBJECT_0 + input_at) return 0;
        bool resized_now = false;
        if (const int error = read_records(false, resized_now); error != 0) return error;
        // As a signal cuts a wait short on Linux.
        if (resized_now) {
            woken.interrupted = true;
            return 0;
        }
    }
}

unsigned columns() {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (GetConsoleScreenBufferInfo(shared.output, &screen) == 0) return 0;
    // The console wraps at the buffer's width.
    return static_cast<unsigned>(std::max<SHORT>(screen.dwSize.X, 0));
}

std::string_view take_keypad_given_back() { return {}; }

// Windows stops no program from outside.
bool take_resumed() { return false; }

bool take_resized() {
    const bool resized = shared.resized;
    shared.resized = false;
    return resized;
}

int give_back() {
    if (!shared.taken.exchange(false)) return 0;
    int error = 0;
    if (SetConsoleMode(shared.input, shared.input_mode) == 0) error = last_error();
    if (SetConsoleMode(shared.output, shared.output_mode) == 0 && error == 0) error = last_error();
    return error;
}

void set_line_eraser(std::string_view bytes) {
    // Emptied first: a break meanwhile writes no half-copied eraser.
    shared.line_eraser_length = 0;
    const std::size_t length = std::min(bytes.size(), sizeof shared.line_eraser);
    if (length != 0) std::memcpy(shared.line_eraser, bytes.data(), length);
    shared.line_eraser_length = length;
}

// A console that goes away (its window closed) sends its processes a control event instead,
// which breaks.
bool hung_up() { return false; }

void hang_up() {
    give_back();
    ExitProcess(255);
}

void break_program() {
    // One break at a time: a second control event waits for the first to end the program.
    DWORD none = 0;
    if (!shared.breaker.compare_exchange_strong(none, GetCurrentThreadId())) {
        for (;;) Sleep(INFINITE);
    }
    if (shared.taken) {
        FlushConsoleInputBuffer(shared.input);
        // The batch is sent from here unless the program's thread is sending it.
        output_batch::send_from_handler();
        write_console(shared.line_eraser, shared.line_eraser_length);
        write_console("^C\r\n", 4);
    }
    give_back();
    ExitProcess(255);
}

}  // namespace console::raw_terminal
