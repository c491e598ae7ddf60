// SPDX-License-Identifier: MIT
// fcompare: asks for two file names, says when their lengths differ, then shows every byte in
// which they differ and waits for a key after each: Enter stops, any other key goes on.

#include <algorithm>
#include <clocale>

#include "console/console.hpp"
#include "fcompare/comparison.hpp"
#include "fcompare/dialogue.hpp"

int main() {
    using namespace fcompare;
    std::setlocale(LC_ALL, "");
    console::Console console;

    show_banner(console);
    std::optional<InputFile> file1 = ask_for_file(console, kAskForFile1);
    if (!file1) return 0;
    std::optional<InputFile> file2 = ask_for_file(console, kAskForFile2);
    if (!file2) return 0;

    const std::uint64_t size1 = file1->size();
    const std::uint64_t size2 = file2->size();
    report_lengths(console, size1, size2);

    compare_files(console, *file1, *file2, std::min(size1, size2));
    file1->close();
    file2->close();
    return 0;
}
