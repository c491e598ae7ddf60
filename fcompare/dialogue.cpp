// SPDX-License-Identifier: MIT
#include "fcompare/dialogue.hpp"

#include <string>
#include <utility>

namespace fcompare {
namespace {

// Shows `text` as a line of its own.
Failure write_line(console::Console& console, std::string_view text) {
    if (const Failure failure = console.write(text)) return failure;
    return console.end_line();
}

}  // namespace

Failure show_banner(console::Console& console) {
    for (const std::string_view line : kBanner) {
        if (const Failure failure = write_line(console, line)) return failure;
    }
    return {};
}

Failure ask_for_file(console::Console& console, std::string_view prompt,
                     std::optional<InputFile>& file) {
    for (;;) {
        if (const Failure failure = console.write(prompt)) return failure;
        std::string name;
        if (const Failure failure = console.read_line(kNameCharacters, name)) return failure;
        // The empty Failure returned here with `file` still empty ends the run without an error:
        // the caller in main.cpp tests the file, not the failure.
        if (name.empty()) return {};
        Opened opened = InputFile::open(name);
        // Moving the file out leaves -1 as the descriptor in `opened`, so its destructor at the
        // end of this pass does not close what `file` now holds.
        if (opened.file) file.emplace(std::move(*opened.file));
        // A name that does not open is simply asked for again.
        if (file || opened.failure) return opened.failure;
    }
}

Failure report_lengths(console::Console& console, std::uint64_t size1, std::uint64_t size2) {
    // Equal sizes print nothing; different ones are no failure, and the comparison goes on over
    // the shorter size.
    if (size1 == size2) return {};
    return write_line(console, kDifferentLengths);
}

}  // namespace fcompare
