// SPDX-License-Identifier: MIT
#pragma once
// What the file layer and the scan return instead of ending the program: the system's error
// code and the place of the call that failed, which the error line names. Only the program's
// entry turns it into that line and the exit code.

namespace fcompare {

struct Failure {
    int code = 0;  // 0: nothing failed
    const void* place = nullptr;

    explicit operator bool() const { return code != 0; }
};

// A failure of `code` found by the program itself rather than a call, named by the place that
// calls this.
[[gnu::noinline]] Failure failure_here(int code);

}  // namespace fcompare
