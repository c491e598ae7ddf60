// SPDX-License-Identifier: MIT
#pragma once
// The comparison of the two open files: every byte up to the shorter file's size, each
// difference shown as a line and followed by a key wait in which Enter stops the comparison.

#include <cstdint>

#include "console/console.hpp"
#include "fcompare/failure.hpp"
#include "fcompare/input_file.hpp"

namespace fcompare {

// Compares the first `length` bytes of both files, from their start. A file that ends early
// (it shrank during the run) or whose read fails is a failure, once the bytes both files still
// gave are compared; so is a scan that cannot start.
Failure compare_files(console::Console& console, InputFile& file1, InputFile& file2,
                      std::uint64_t length);

}  // namespace fcompare
