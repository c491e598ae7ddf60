// SPDX-License-Identifier: MIT
#include "fcompare/scan_memory.hpp"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace fcompare {
namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The number a cgroup file holds, or no limit for "max", a missing file or anything else.
std::uint64_t limit_in(const std::string& path) {
    std::ifstream file(path);
    std::uint64_t limit = 0;
    if (!(file >> limit)) return kNoLimit;
    return limit;
}

// The least limit of the cgroup at `path` under `root` and of every cgroup above it.
std::uint64_t least_limit(const std::string& root, std::string path, const char* limit_file) {
    std::uint64_t least = kNoLimit;
    for (;;) {
        least = std::min(least, limit_in(root + path + "/" + limit_file));
        const std::size_t slash = path.rfind('/');
        if (path.empty() || slash == std::string::npos) return least;
        path.erase(slash);
    }
}

// The limit of this process's memory cgroup, either version.
std::uint64_t cgroup_limit() {
    std::ifstream groups("/proc/self/cgroup");
    std::uint64_t least = kNoLimit;
    for (std::string line; std::getline(groups, line);) {
        // Each line is "number:controllers:path"; the second version's has no controllers.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (path == "/") path.clear();
        if (controllers.empty()) {
            least = std::min(least, least_limit("/sys/fs/cgroup", path, "memory.max"));
        } else if (std::istringstream list(controllers); [&] {
                       for (std::string name; std::getline(list, name, ',');) {
                           if (name == "memory") return true;
                       }
                       return false;
                   }()) {
            least = std::min(least,
                             least_limit("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes"));
        }
    }
    return least;
}

// What the system says it has available, beside its page cache that it can drop.
std::uint64_t available_memory() {
    std::ifstream meminfo("/proc/meminfo");
    for (std::string name; meminfo >> name;) {
        std::uint64_t kib = 0;
        if (name == "MemAvailable:" && meminfo >> kib) return kib * 1024;
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return kNoLimit;
}

}  // namespace

std::uint64_t memory_at_hand() { return std::min(cgroup_limit(), available_memory()); }

std::uint64_t read_ahead_of(dev_t device) {
    const std::string name = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    // A disk's own, a partition's disk's, or the file system's where no disk is under it.
    for (const std::string& path : {"/sys/dev/block/" + name + "/queue/read_ahead_kb",
                                    "/sys/dev/block/" + name + "/../queue/read_ahead_kb",
                                    "/sys/class/bdi/" + name + "/read_ahead_kb"}) {
        if (const std::uint64_t kib = limit_in(path); kib != kNoLimit) return kib * 1024;
    }
    return kNoLimit;
}

}  // namespace fcompare
