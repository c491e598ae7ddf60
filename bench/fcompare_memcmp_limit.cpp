// SPDX-License-Identifier: MIT
// The memory-bandwidth limit of a comparison: memcmp of two files already mapped into memory,
// on one thread and on THREADS threads each taking an equal share; prints both times in ms,
// the best of five, and whether the files' common part is the same.
//
//   fcompare_memcmp_limit FILE1 FILE2 [THREADS]     (default 8)

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Mapped {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

Mapped map_whole(const char* name) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        std::perror(name);
        std::exit(1);
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // Populated now, so that the timing sees no page faults.
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    close(fd);
    if (bytes == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    return {static_cast<const unsigned char*>(bytes), size};
}

bool same = true;

double best_ms(const Mapped& one, const Mapped& two, unsigned threads) {
    const std::size_t size = std::min(one.size, two.size);
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        std::vector<int> differs(threads);
        const auto started = std::chrono::steady_clock::now();
        {
            std::vector<std::jthread> workers;
            for (unsigned thread = 0; thread < threads; ++thread) {
                workers.emplace_back([&, thread] {
                    const std::size_t from = size / threads * thread;
                    const std::size_t to =
                        thread + 1 == threads ? size : size / threads * (thread + 1);
                    differs[thread] = std::memcmp(one.bytes + from, two.bytes + from, to - from);
                });
            }
        }
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - started;
        best = std::min(best, took.count());
        same = std::count(differs.begin(), differs.end(), 0) == threads;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE1 FILE2 [THREADS]\n", argv[0]);
        return 1;
    }
    const unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 8;
    const Mapped one = map_whole(argv[1]);
    const Mapped two = map_whole(argv[2]);
    const double one_thread = best_ms(one, two, 1);
    const double all_threads = best_ms(one, two, threads);
    std::printf("%.2f %.2f %s\n", one_thread, all_threads, same ? "same" : "differ");
    return 0;
}
