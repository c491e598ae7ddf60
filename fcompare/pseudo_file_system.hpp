// SPDX-License-Identifier: MIT
#pragma once
// Which file systems make up their files' content as they are read: the kernel's views of
// itself (processes, devices, tracing, control groups and the like). Their files report a
// size that is not their content's, 0 or a page, so the comparer reads them to their end to
// learn it.

namespace fcompare {

// True where the file open as `fd` lies on such a file system. A file system that cannot be
// asked counts as one whose sizes hold.
bool sizes_made_up(int fd);

}  // namespace fcompare
