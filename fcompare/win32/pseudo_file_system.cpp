// SPDX-License-Identifier: MIT
// Windows has no file systems that make up their files' content as they are read: every size
// holds.
#include "fcompare/pseudo_file_system.hpp"

namespace fcompare {

bool sizes_made_up(int) { return false; }

}  // namespace fcompare
