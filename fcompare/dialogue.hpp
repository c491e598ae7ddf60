// SPDX-License-Identifier: MIT
#pragma once
// The comparer's side of the conversation: its texts, the banner, and the prompt that asks for a
// file until one opens.

#include <optional>
#include <string_view>

#include "console/console.hpp"
#include "fcompare/failure.hpp"
#include "fcompare/input_file.hpp"

namespace fcompare {

inline constexpr std::string_view kBanner[] = {
    "СРАВНЕНИЕ ФАЙЛОВ. ВЕРСИЯ 1.0",
    "  КОМАНДЫ УПРАВЛЕНИЯ:",
    "      ПРОБЕЛ-ПРОДОЛЖЕНИЕ СРАВНЕНИЯ;",
    "      ENTER -ПРЕКРАЩЕНИЕ СРАВНЕНИЯ.",
};
inline constexpr std::string_view kAskForFile1 = "ВВЕДИТЕ ИМЯ 1 ФАЙЛА :";
inline constexpr std::string_view kAskForFile2 = "ВВЕДИТЕ ИМЯ 2 ФАЙЛА :";
inline constexpr std::string_view kDifferentLengths = "ФАЙЛЫ РАЗЛИЧНОЙ ДЛИНЫ";

// Only this many characters of a typed name count.
inline constexpr std::size_t kNameCharacters = 30;

Failure show_banner(console::Console& console);

// Asks with `prompt` until a named file opens, into `file`; leaves `file` empty when the name
// is empty, or when the terminal failed or a file opened but could not be set up, and then
// returns that failure.
Failure ask_for_file(console::Console& console, std::string_view prompt,
                     std::optional<InputFile>& file);

// Says so when the two sizes differ.
Failure report_lengths(console::Console& console, std::uint64_t size1, std::uint64_t size2);

}  // namespace fcompare
