// SPDX-License-Identifier: MIT
// fcompare: asks for two file names, says when their lengths differ, then shows every byte in
// which they differ and waits for a key after each: Enter stops, any other key goes on.

#include <algorithm>
#include <clocale>

#include "console/console.hpp"
#include "console/runtime_error.hpp"
#include "fcompare/comparison.hpp"
#include "fcompare/dialogue.hpp"

namespace {

using namespace fcompare;

// The length check and the comparison of two different files.
Failure compare_contents(console::Console& console, InputFile& file1, InputFile& file2) {
    std::uint64_t size1 = 0;
    std::uint64_t size2 = 0;
    if (const Failure failure = file1.size(size1)) return failure;
    if (const Failure failure = file2.size(size2)) return failure;
    if (const Failure failure = report_lengths(console, size1, size2)) return failure;
    return compare_files(console, file1, file2, std::min(size1, size2));
}

// The run as the user meets it; a failure on the way stops it there. The files are the
// caller's, so that after a failure no call is made on them before the error line.
Failure compare_two_files(console::Console& console, std::optional<InputFile>& file1,
                          std::optional<InputFile>& file2) {
    if (const Failure failure = show_banner(console)) return failure;
    if (const Failure failure = ask_for_file(console, kAskForFile1, file1); !file1) return failure;
    if (const Failure failure = ask_for_file(console, kAskForFile2, file2); !file2) return failure;

    // One file under two names is identical to itself: nothing to read, and no length to differ.
    if (!file1->same_file_as(*file2)) {
        if (const Failure failure = compare_contents(console, *file1, *file2)) return failure;
    }
    if (const Failure failure = file1->close()) return failure;
    return file2->close();
}

// The terminal around the run: opened first, given back last.
Failure run(console::Console& console, std::optional<InputFile>& file1,
            std::optional<InputFile>& file2) {
    if (const Failure failure = console.open()) return failure;
    if (const Failure failure = compare_two_files(console, file1, file2)) return failure;
    return console.close();
}

}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    console::Console console;
    std::optional<InputFile> file1;
    std::optional<InputFile> file2;
    // The one place where a failure, of the terminal, the files or the scan, ends the program.
    if (const Failure failure = run(console, file1, file2)) {
        console::end_with_runtime_error(failure);
    }
    return 0;
}
