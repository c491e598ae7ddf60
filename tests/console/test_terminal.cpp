// SPDX-License-Identifier: MIT
#include "tests/console/test_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace console::testing {
namespace {

// Written on the terminal side after what the console wrote, so that what comes before it on
// the other side is everything the console had written by then.
constexpr std::string_view kMark = "\x02shown\x03";

// A guard against a test that hangs, not a measure of speed: what is awaited comes at once.
constexpr auto kGiveUp = std::chrono::seconds(10);

}  // namespace

TestTerminal::TestTerminal(unsigned columns) {
    controller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return;
    }
    device_ = ptsname(controller_);
    terminal_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_ < 0) ADD_FAILURE() << device_ << ": " << std::strerror(errno);
    resize(columns);
}

TestTerminal::~TestTerminal() {
    if (terminal_ >= 0) ::close(terminal_);
    if (controller_ >= 0) ::close(controller_);
}

void TestTerminal::type(std::string_view keys) {
    const int before = unread();
    type_to_a_reader(keys);
    // The line discipline takes them a moment later, on a thread of the kernel's.
    const auto give_up = std::chrono::steady_clock::now() + kGiveUp;
    while (unread() < before + static_cast<int>(keys.size())) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "typed keys never arrived";
        std::this_thread::yield();
    }
}

void TestTerminal::type_to_a_reader(std::string_view keys) {
    ASSERT_EQ(::write(controller_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

std::string TestTerminal::shown() {
    // Only once the terminal side is raw does the mark arrive as written.
    EXPECT_EQ(::write(terminal_, kMark.data(), kMark.size()), static_cast<ssize_t>(kMark.size()));
    std::string text = shown_until(kMark);
    text.resize(text.size() - kMark.size());
    return text;
}

std::string TestTerminal::shown_until(std::string_view text) {
    std::size_t at;
    while ((at = received_.find(text)) == std::string::npos) {
        if (!receive()) {
            ADD_FAILURE() << "never shown: " << ::testing::PrintToString(std::string(text))
                          << " after " << ::testing::PrintToString(received_);
            return std::exchange(received_, {});
        }
    }
    std::string until = received_.substr(0, at + text.size());
    received_.erase(0, at + text.size());
    return until;
}

bool TestTerminal::receive() {
    pollfd ready{.fd = controller_, .events = POLLIN, .revents = 0};
    const int timeout = static_cast<int>(std::chrono::milliseconds(kGiveUp).count());
    if (poll(&ready, 1, timeout) <= 0) return false;
    char bytes[4096];
    const ssize_t count = ::read(controller_, bytes, sizeof bytes);
    if (count <= 0) return false;
    received_.append(bytes, static_cast<std::size_t>(count));
    return true;
}

void TestTerminal::resize(unsigned columns) {
    const winsize size{.ws_row = 24,
                       .ws_col = static_cast<unsigned short>(columns),
                       .ws_xpixel = 0,
                       .ws_ypixel = 0};
    EXPECT_EQ(ioctl(controller_, TIOCSWINSZ, &size), 0);
}

termios TestTerminal::settings() const {
    termios settings{};
    EXPECT_EQ(tcgetattr(terminal_, &settings), 0);
    return settings;
}

void TestTerminal::hang_up() {
    ::close(controller_);
    controller_ = -1;
}

int TestTerminal::unread() const {
    int count = 0;
    EXPECT_EQ(ioctl(terminal_, FIONREAD, &count), 0);
    return count;
}

}  // namespace console::testing
