// SPDX-License-Identifier: MIT
#include "fcompare/pseudo_file_system.hpp"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <iterator>

#include "console/system_calls.hpp"

namespace fcompare {
namespace {

// The types `statfs` gives for them. Those without a name in the system's header are spelt out.
constexpr long kMadeUpSizes[] = {
    PROC_SUPER_MAGIC,
    SYSFS_MAGIC,
    DEBUGFS_MAGIC,
    TRACEFS_MAGIC,
    SECURITYFS_MAGIC,
    CGROUP_SUPER_MAGIC,
    CGROUP2_SUPER_MAGIC,
    BPF_FS_MAGIC,
    SELINUX_MAGIC,
    SMACK_MAGIC,
    PSTOREFS_MAGIC,
    EFIVARFS_MAGIC,
    0x62656570 /* configfs */,
    0x65735543 /* fusectl */,
};

}  // namespace

bool sizes_made_up(int fd) {
    struct statfs system {};
    if (console::retry_interrupted([&] { return fstatfs(fd, &system); }) != 0) return false;
    const auto type = static_cast<long>(system.f_type);
    return std::find(std::begin(kMadeUpSizes), std::end(kMadeUpSizes), type) !=
           std::end(kMadeUpSizes);
}

}  // namespace fcompare
