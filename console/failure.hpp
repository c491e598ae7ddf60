// SPDX-License-Identifier: MIT
#pragma once
// What a layer returns instead of ending the program: the system's error code and the place of
// the call that failed, which the error line names. Only the program's entry turns it into
// that line and the exit code, with end_with_runtime_error.

namespace console {

struct Failure {
    int code = 0;  // 0: nothing failed
    const void* place = nullptr;

    explicit operator bool() const { return code != 0; }
};

}  // namespace console
