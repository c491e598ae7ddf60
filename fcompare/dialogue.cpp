// SPDX-License-Identifier: MIT
#include "fcompare/dialogue.hpp"

#include <string>
#include <utility>

namespace fcompare {

void show_banner(console::Console& console) {
    for (const std::string_view line : kBanner) {
        console.write(line);
        console.end_line();
    }
}

Failure ask_for_file(console::Console& console, std::string_view prompt,
                     std::optional<InputFile>& file) {
    for (;;) {
        console.write(prompt);
        const std::string name = console.read_line(kNameCharacters);
        if (name.empty()) return {};
        Opened opened = InputFile::open(name);
        if (opened.file) file.emplace(std::move(*opened.file));
        // A name that does not open is simply asked for again.
        if (file || opened.failure) return opened.failure;
    }
}

void report_lengths(console::Console& console, std::uint64_t size1, std::uint64_t size2) {
    if (size1 == size2) return;
    console.write(kDifferentLengths);
    console.end_line();
}

}  // namespace fcompare
