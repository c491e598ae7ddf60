// SPDX-License-Identifier: MIT
// Widths on Windows, where the layer speaks UTF-8: the C library has no table of widths there,
// so the ranges the console shows wide or not at all are named here.
#include "console/character_widths.hpp"

#include <windows.h>

namespace console {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Range {
    char32_t first;
    char32_t last;
};

// Combining marks and the zero-width characters, which add nothing to the column.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

// East Asian wide and full-width characters, which take two columns.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t size>
bool within(const Range (&ranges)[size], char32_t code) {
    for (const Range& range : ranges) {
        if (code >= range.first && code <= range.last) return true;
    }
    return false;
}

}  // namespace

struct CharacterWidths::System {};

CharacterWidths::CharacterWidths(std::string_view, bool) : system_(nullptr) {}

CharacterWidths::~CharacterWidths() = default;

std::u32string CharacterWidths::code_points(std::string_view text) const {
    std::u32string codes;
    if (text.empty()) return codes;
    // Bytes that are no UTF-8 come back as replacement characters.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            size);
    }
    for (std::size_t at = 0; at < wide.size(); ++at) {
        const auto unit = static_cast<char32_t>(wide[at]);
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < wide.size()) {
            const auto low = static_cast<char32_t>(wide[at + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                codes += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++at;
                continue;
            }
        }
        codes += unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit;
    }
    return codes;
}

int CharacterWidths::width_of(char32_t code_point) const {
    if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) return -1;
    if (within(kZeroWidth, code_point)) return 0;
    return within(kWide, code_point) ? 2 : 1;
}

}  // namespace console
