// SPDX-License-Identifier: MIT
#include "fcompare/dialogue.hpp"

#include <string>

namespace fcompare {

void show_banner(console::Console& console) {
    for (const std::string_view line : kBanner) {
        console.write(line);
        console.end_line();
    }
}

std::optional<InputFile> ask_for_file(console::Console& console, std::string_view prompt) {
    for (;;) {
        console.write(prompt);
        const std::string name = console.read_line(kNameCharacters);
        if (name.empty()) return std::nullopt;
        // A name that does not open is simply asked for again.
        if (std::optional<InputFile> file = InputFile::open(name)) return file;
    }
}

void report_lengths(console::Console& console, std::uint64_t size1, std::uint64_t size2) {
    if (size1 == size2) return;
    console.write(kDifferentLengths);
    console.end_line();
}

}  // namespace fcompare
