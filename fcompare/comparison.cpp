// SPDX-License-Identifier: MIT
#include "fcompare/comparison.hpp"

#include <algorithm>
#include <memory>

#include "console/runtime_error.hpp"
#include "fcompare/difference_line.hpp"
#include "fcompare/first_difference.hpp"

namespace fcompare {
namespace {

// Reads of 64 KiB keep the system calls few while both chunks stay in the processor's cache
// between the copy out of the page cache and memcmp; 1 MiB chunks measured slower.
constexpr std::size_t kChunk = std::size_t{1} << 16;

enum class Verdict { GoOn, Stop };

// Shows each difference in the chunk and waits for a key after it.
Verdict report_differences(console::Console& console, const unsigned char* chunk1,
                           const unsigned char* chunk2, std::size_t count, std::uint64_t offset,
                           int digits) {
    for (std::size_t at = first_difference(chunk1, chunk2, count); at < count;
         at += 1 + first_difference(chunk1 + at + 1, chunk2 + at + 1, count - at - 1)) {
        console.write(difference_line(offset + at, chunk1[at], chunk2[at], digits));
        if (console.wait_key().is_enter()) return Verdict::Stop;
        console.end_line();
    }
    return Verdict::GoOn;
}

}  // namespace

void compare_files(console::Console& console, InputFile& file1, InputFile& file2,
                   std::uint64_t length) {
    const int digits = offset_digits(length);
    const auto chunk1 = std::make_unique_for_overwrite<unsigned char[]>(kChunk);
    const auto chunk2 = std::make_unique_for_overwrite<unsigned char[]>(kChunk);
    for (std::uint64_t offset = 0; offset < length;) {
        // Where both files have a hole, both read as zeros: nothing there can differ.
        const std::uint64_t zeros_end =
            std::min({file1.data_from(offset), file2.data_from(offset), length});
        if (zeros_end > offset) {
            file1.skip_to(zeros_end);
            file2.skip_to(zeros_end);
            offset = zeros_end;
            continue;
        }
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - offset));
        const std::size_t got1 = file1.read(chunk1.get(), wanted);
        const std::size_t got2 = file2.read(chunk2.get(), wanted);
        const std::size_t common = std::min(got1, got2);
        if (report_differences(console, chunk1.get(), chunk2.get(), common, offset, digits) ==
            Verdict::Stop) {
            return;
        }
        if (common < wanted) {
            // The file that gave out first names the error: its failed read, or its early end.
            (got1 == common ? file1 : file2).end_if_read_failed();
            console::end_with_runtime_error(console::kReadBeyondEnd);
        }
        offset += wanted;
    }
}

}  // namespace fcompare
