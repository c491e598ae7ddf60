// SPDX-License-Identifier: MIT
#include "console/output_batch.hpp"

#include <string>

#include "console/raw_terminal.hpp"
#include "console/system_calls.hpp"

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
    const int error =
        bytes.empty() ? 0 : write_whole(raw_terminal::fd(), bytes.data(), bytes.size());
    bytes.clear();
    return error;
}

}  // namespace console::output_batch
