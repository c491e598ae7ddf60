// SPDX-License-Identifier: MIT
// Writes MAINICON as a Windows icon file with its big (32 x 32) and small (16 x 16) pictures, for
// the Windows build's resources: main_icon_ico FILE.ico
// It runs where the game is built, so it is built with the build machine's own compiler.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "snake/icon_sizes.hpp"
#include "snake/main_icon.hpp"

namespace {

constexpr int kSizes[] = {32, 16};
constexpr std::uint32_t kHeaderSize = 40;  // BITMAPINFOHEADER

void Put16(std::vector<unsigned char>& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>(value >> 8 & 0xFF));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::uint32_t MaskRowBytes(int size) { return static_cast<std::uint32_t>((size + 31) / 32 * 4); }

std::uint32_t ImageBytes(int size) {
    const auto side = static_cast<std::uint32_t>(size);
    return kHeaderSize + side * side * 4 + MaskRowBytes(size) * side;
}

// One picture as an icon file holds it: a bitmap header of twice the height, the 32-bit pixels
// from the bottom row up, then the 1-bit mask of the transparent pixels, bottom up too.
void PutImage(std::vector<unsigned char>& out, int size) {
    const std::vector<std::uint32_t> argb = IconAtSize(MAINICON, size);
    const auto side = static_cast<std::uint32_t>(size);
    Put32(out, kHeaderSize);
    Put32(out, side);
    Put32(out, side * 2);
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, 0);   // BI_RGB
    Put32(out, side * side * 4 + MaskRowBytes(size) * side);
    for (int unused = 0; unused < 4; ++unused) Put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) Put32(out, argb[static_cast<std::size_t>(y * size + x)]);
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<unsigned char> row(MaskRowBytes(size), 0);
        for (int x = 0; x < size; ++x) {
            if ((argb[static_cast<std::size_t>(y * size + x)] >> 24) == 0)
                row[static_cast<std::size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> x % 8);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.ico\n", argv[0]);
        return 2;
    }
    std::vector<unsigned char> out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // an icon
    Put16(out, std::size(kSizes));
    std::uint32_t offset = 6 + 16 * std::size(kSizes);
    for (int size : kSizes) {
        out.push_back(static_cast<unsigned char>(size));
        out.push_back(static_cast<unsigned char>(size));
        out.push_back(0);  // no palette
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, ImageBytes(size));
        Put32(out, offset);
        offset += ImageBytes(size);
    }
    for (int size : kSizes) PutImage(out, size);
    std::FILE* file = std::fopen(argv[1], "wb");
    const bool written =
        file != nullptr && std::fwrite(out.data(), 1, out.size(), file) == out.size();
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (!written || !closed) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
