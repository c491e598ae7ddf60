// SPDX-License-Identifier: MIT
#pragma once
// The loop of the plain loop and of the limits: threads claim 1 MiB pieces from a counter and
// compare each in 128 KiB steps, each thread with its own two reused buffers.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace bench {

constexpr std::uint64_t kPiece = 1 << 20;
constexpr std::size_t kStep = 128 << 10;

// Whether the step of `count` bytes at `at` differs; `one` and `two` are the thread's own
// buffers, of kStep bytes, where it needs them.
using StepDiffers = std::function<bool(unsigned char* one, unsigned char* two, std::uint64_t at,
                                       std::size_t count)>;

// The plain loop's step: both files read with pread into the thread's buffers.
inline StepDiffers read_with_pread(int fd1, int fd2) {
    return [fd1, fd2](unsigned char* one, unsigned char* two, std::uint64_t at, std::size_t count) {
        const auto offset = static_cast<off_t>(at);
        return pread(fd1, one, count, offset) != static_cast<ssize_t>(count) ||
               pread(fd2, two, count, offset) != static_cast<ssize_t>(count) ||
               std::memcmp(one, two, count) != 0;
    };
}

// Compares `length` bytes with `threads` threads; whether any step differs.
inline bool pieces_differ(std::uint64_t length, unsigned threads, const StepDiffers& step_differs) {
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> differ{false};
    std::vector<std::thread> workers;
    for (unsigned thread = 0; thread < threads; ++thread) {
        workers.emplace_back([&] {
            std::vector<unsigned char> one(kStep);
            std::vector<unsigned char> two(kStep);
            for (std::uint64_t piece; (piece = next.fetch_add(kPiece)) < length;) {
                const std::uint64_t end = std::min(length, piece + kPiece);
                for (std::uint64_t at = piece; at < end && !differ; at += kStep) {
                    const auto count =
                        static_cast<std::size_t>(std::min<std::uint64_t>(kStep, end - at));
                    if (step_differs(one.data(), two.data(), at, count)) differ = true;
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    return differ;
}

}  // namespace bench
