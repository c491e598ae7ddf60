// SPDX-License-Identifier: MIT
#include "console/output_batch.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/raw_terminal.hpp"

namespace console::output_batch {
namespace {

// Enough for thousands of difference lines; beyond it the batch goes out early.
constexpr std::size_t kLargest = std::size_t{64} << 10;

std::string& kept() {
    static std::string bytes;
    return bytes;
}

}  // namespace

int add(std::string_view bytes) {
    kept() += bytes;
    return kept().size() >= kLargest ? send() : 0;
}

int send() {
    std::string& bytes = kept();
    std::string_view rest = bytes;
    int error = 0;
    while (!rest.empty()) {
        const ssize_t written = ::write(raw_terminal::fd(), rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    bytes.clear();
    return error;
}

}  // namespace console::output_batch
