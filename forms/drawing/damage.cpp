// SPDX-License-Identifier: MIT
#include "forms/drawing/damage.hpp"

#include <limits>

namespace forms {

namespace {

// How many pixels a merge may show again for nothing; neighbouring cells of a row merge freely.
constexpr long long kMergeSlack = 256;

long long Growth(const TRect& into, const TRect& rect) {
    return Union(into, rect).Area() - into.Area() - rect.Area();
}

}  // namespace

void Damage::Add(const TRect& rect) {
    if (rect.IsEmpty()) return;
    // Drawing moves along: the rectangle grown last usually takes the next one too.
    if (last_ < rects_.size() && Growth(rects_[last_], rect) <= kMergeSlack) {
        rects_[last_] = Union(rects_[last_], rect);
        return;
    }
    TRect* cheapest = nullptr;
    long long cheapestGrowth = std::numeric_limits<long long>::max();
    for (TRect& known : rects_) {
        if (known.Contains(rect)) return;
        const long long growth = Growth(known, rect);
        if (growth < cheapestGrowth) {
            cheapest = &known;
            cheapestGrowth = growth;
        }
    }
    if (cheapest != nullptr && (cheapestGrowth <= kMergeSlack || rects_.size() == kMaxRects)) {
        *cheapest = Union(*cheapest, rect);
        last_ = static_cast<std::size_t>(cheapest - rects_.data());
        return;
    }
    last_ = rects_.size();
    rects_.push_back(rect);
}

}  // namespace forms
