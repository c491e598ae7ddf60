// SPDX-License-Identifier: MIT
// Holds pixel rectangles with exclusive right and bottom edges, as the toolkit's drawing calls
// take them; every layer of the window layer speaks of areas in these.
#pragma once

#include <algorithm>

namespace forms {

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr long long Area() const {
        return IsEmpty() ? 0 : static_cast<long long>(Right - Left) * (Bottom - Top);
    }
    constexpr bool Contains(const TRect& other) const {
        return Left <= other.Left && Top <= other.Top && other.Right <= Right &&
               other.Bottom <= Bottom;
    }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Intersection(const TRect& a, const TRect& b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

// The smallest rectangle holding both; an empty one adds nothing.
constexpr TRect Union(const TRect& a, const TRect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

}  // namespace forms
