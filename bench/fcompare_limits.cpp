// SPDX-License-Identifier: MIT
// The limits of the comparer's scan, each timing its comparison alone (not its start):
//
//   fcompare_limits memory SIZE THREADS         two equal buffers already in memory
//   fcompare_limits pread FILE1 FILE2 THREADS   both files read with pread into reused buffers
//   fcompare_limits mmap FILE1 FILE2 THREADS    both files read through a mapping of each
//
// THREADS threads claim 1 MiB pieces from a counter and memcmp them in 128 KiB steps, as the
// plain loop does. SIZE takes a K, M or G. Prints the milliseconds and the bytes per second
// of one file, and exits 1 where the two differ.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/piece_loop.hpp"

namespace {

std::uint64_t size_of(const std::string& text) {
    const std::uint64_t number = std::strtoull(text.c_str(), nullptr, 10);
    switch (text.empty() ? ' ' : text.back()) {
        case 'K':
            return number << 10;
        case 'M':
            return number << 20;
        case 'G':
            return number << 30;
        default:
            return number;
    }
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s memory SIZE THREADS | pread FILE1 FILE2 THREADS | mmap FILE1 FILE2 "
                 "THREADS\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage(argv[0]);
    const std::string mode = argv[1];
    const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[argc - 1])));
    std::uint64_t length = 0;
    bench::StepDiffers step_differs;
    std::unique_ptr<unsigned char[]> buffers;
    const unsigned char* mapped[2] = {};
    int fds[2] = {-1, -1};
    if (mode == "memory" && argc == 4) {
        length = size_of(argv[2]);
        buffers.reset(new unsigned char[2 * length]);
        // Written, so that every page is there before the clock starts.
        for (std::uint64_t at = 0; at < length; ++at) {
            buffers[at] = buffers[length + at] = static_cast<unsigned char>(at * 7 + at / 4096);
        }
        const unsigned char* bytes = buffers.get();
        step_differs = [bytes, length](unsigned char*, unsigned char*, std::uint64_t at,
                                       std::size_t count) {
            return std::memcmp(bytes + at, bytes + length + at, count) != 0;
        };
    } else if ((mode == "pread" || mode == "mmap") && argc == 5) {
        for (int file = 0; file < 2; ++file) {
            fds[file] = open(argv[2 + file], O_RDONLY);
            if (fds[file] < 0) {
                std::perror(argv[2 + file]);
                return 2;
            }
        }
        length = static_cast<std::uint64_t>(
            std::min(lseek(fds[0], 0, SEEK_END), lseek(fds[1], 0, SEEK_END)));
        if (mode == "pread") {
            step_differs = bench::read_with_pread(fds[0], fds[1]);
        } else {
            for (int file = 0; file < 2; ++file) {
                void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fds[file], 0);
                if (map == MAP_FAILED) {
                    std::perror("mmap");
                    return 2;
                }
                // Read once from start to end, as the comparer advises its files.
                madvise(map, length, MADV_SEQUENTIAL);
                mapped[file] = static_cast<const unsigned char*>(map);
            }
            step_differs = [&mapped](unsigned char*, unsigned char*, std::uint64_t at,
                                     std::size_t count) {
                return std::memcmp(mapped[0] + at, mapped[1] + at, count) != 0;
            };
        }
    } else {
        return usage(argv[0]);
    }
    const auto started = std::chrono::steady_clock::now();
    const bool differ = bench::pieces_differ(length, threads, step_differs);
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    std::printf("%.2f ms %.2f GB/s\n", milliseconds,
                static_cast<double>(length) / milliseconds / 1e6);
    return differ ? 1 : 0;
}
