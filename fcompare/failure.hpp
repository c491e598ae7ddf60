// SPDX-License-Identifier: MIT
#pragma once
// The file layer and the scan return the terminal layer's Failure, so that the program's entry
// ends every failure of the run the same way.

#include "console/failure.hpp"

namespace fcompare {

using console::Failure;

// A failure of `code` found by the program itself rather than a call, named by the place that
// calls this.
[[gnu::noinline]] Failure failure_here(int code);

}  // namespace fcompare
