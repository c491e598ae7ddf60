// SPDX-License-Identifier: MIT
// The yardstick for the comparer's scan: THREADS threads claim 1 MiB slices of both files from a
// counter, and each reads its slice in 128 KiB pieces of both files into its own two reused
// buffers and memcmps them. No order, no report, no holes: what a scan costs at least.
//
//   fcompare_plain_loop FILE1 FILE2 THREADS
//
// Prints "equal" or "differ" and exits 0 or 1.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t kSlice = 1 << 20;
constexpr std::size_t kPiece = 128 << 10;

bool piece_differs(int fd1, int fd2, unsigned char* one, unsigned char* two, std::uint64_t at,
                   std::size_t count) {
    const auto offset = static_cast<off_t>(at);
    return pread(fd1, one, count, offset) != static_cast<ssize_t>(count) ||
           pread(fd2, two, count, offset) != static_cast<ssize_t>(count) ||
           std::memcmp(one, two, count) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE1 FILE2 THREADS\n", argv[0]);
        return 2;
    }
    const int fd1 = open(argv[1], O_RDONLY);
    const int fd2 = open(argv[2], O_RDONLY);
    if (fd1 < 0 || fd2 < 0) {
        std::perror("open");
        return 2;
    }
    const auto length =
        static_cast<std::uint64_t>(std::min(lseek(fd1, 0, SEEK_END), lseek(fd2, 0, SEEK_END)));
    const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[3])));
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> differ{false};
    std::vector<std::thread> workers;
    for (unsigned thread = 0; thread < threads; ++thread) {
        workers.emplace_back([&] {
            std::vector<unsigned char> one(kPiece);
            std::vector<unsigned char> two(kPiece);
            for (std::uint64_t slice; (slice = next.fetch_add(kSlice)) < length;) {
                const std::uint64_t end = std::min(length, slice + kSlice);
                for (std::uint64_t at = slice; at < end && !differ; at += kPiece) {
                    const auto count =
                        static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, end - at));
                    if (piece_differs(fd1, fd2, one.data(), two.data(), at, count)) differ = true;
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::puts(differ ? "differ" : "equal");
    return differ ? 1 : 0;
}
