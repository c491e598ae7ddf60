// SPDX-License-Identifier: MIT
#include "forms/platform/wayland/closing_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "forms/toolkit/display_unavailable.hpp"

namespace forms {

namespace {

constexpr int kClosingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler reaches nothing but what is global; there is one window system at a time.
int signalPipe[2] = {-1, -1};

void WriteSignal(int) {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

ClosingSignals::ClosingSignals() {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw DisplayUnavailable(std::string("cannot wait for signals: ") + std::strerror(errno));
    struct sigaction closing {};
    closing.sa_handler = WriteSignal;
    sigemptyset(&closing.sa_mask);
    closing.sa_flags = SA_RESTART;
    for (int number : kClosingSignals) sigaction(number, &closing, nullptr);
}

ClosingSignals::~ClosingSignals() {
    for (int number : kClosingSignals) signal(number, SIG_DFL);
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

int ClosingSignals::Fd() const { return signalPipe[0]; }

bool ClosingSignals::Take() {
    bool came = false;
    char drained[16];
    while (read(signalPipe[0], drained, sizeof drained) > 0) came = true;
    return came;
}

}  // namespace forms
