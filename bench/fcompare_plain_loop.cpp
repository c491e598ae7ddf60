// SPDX-License-Identifier: MIT
// The yardstick for the comparer's scan: THREADS threads claim 1 MiB pieces of both files from a
// counter, and each reads its piece in 128 KiB steps of both files into its own two reused
// buffers and memcmps them. No order, no report, no holes: what a scan costs at least.
//
//   fcompare_plain_loop FILE1 FILE2 THREADS
//
// Prints "equal" or "differ" and exits 0 or 1.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/piece_loop.hpp"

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
    const bool differ = bench::pieces_differ(length, threads, bench::read_with_pread(fd1, fd2));
    std::puts(differ ? "differ" : "equal");
    return differ ? 1 : 0;
}
