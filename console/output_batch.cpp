// SPDX-License-Identifier: MIT
#include "console/output_batch.hpp"

#include <atomic>
#include <cstring>

#include "console/raw_terminal.hpp"

namespace console::output_batch {
namespace {

// Enough for thousands of difference lines; beyond it the batch goes out early.
constexpr std::size_t kLargest = std::size_t{64} << 10;

// What a handler shares with the thread that adds, which is the only one that writes:
//
//   field         written by                 read by
//   kept          add()                      send(), send_from_handler(): the break and
//                                            ending handlers, the error line's from a handler
//   kept_length   add(), send()              the same
//   sending       add() and send() while     send_from_handler()
//                 they write
//
// A fixed block and a length that a handler reads whole, so that a signal may come at any
// moment: the length grows only once the bytes below it are in place.
char kept[kLargest];
std::atomic<std::size_t> kept_length = 0;
// A send under way carries the batch itself; a handler meanwhile must not send it again.
std::atomic<bool> sending = false;
static_assert(std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

}  // namespace

int add(std::string_view bytes) {
    // Nothing to keep; an empty view may have no bytes behind it for memcpy.
    if (bytes.empty()) return 0;
    if (kept_length.load() + bytes.size() > kLargest) {
        if (const int error = send(); error != 0) return error;
    }
    if (bytes.size() > kLargest) {
        sending = true;
        const int error = raw_terminal::write(bytes.data(), bytes.size());
        sending = false;
        return error;
    }
    const std::size_t length = kept_length.load();
    std::memcpy(kept + length, bytes.data(), bytes.size());
    kept_length.store(length + bytes.size());
    return 0;
}

int send() {
    sending = true;
    const std::size_t length = kept_length.load();
    const int error = length == 0 ? 0 : raw_terminal::write(kept, length);
    kept_length = 0;
    sending = false;
    return error;
}

int send_from_handler() {
    if (sending.load()) return 0;
    return raw_terminal::write(kept, kept_length.load());
}

}  // namespace console::output_batch
