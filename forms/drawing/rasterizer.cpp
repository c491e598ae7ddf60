// SPDX-License-Identifier: MIT
#include "forms/drawing/rasterizer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <vector>

namespace forms {

namespace {

__extension__ using Wide = unsigned __int128;

// A box with its corners in order; drawing calls accept them either way round.
TRect Normalized(TRect box) {
    if (box.Right < box.Left) std::swap(box.Left, box.Right);
    if (box.Bottom < box.Top) std::swap(box.Top, box.Bottom);
    return box;
}

TRect ClipBounds(std::span<const TRect> clip) {
    TRect bounds;
    for (const TRect& rect : clip) bounds = Union(bounds, rect);
    return bounds;
}

// Fills horizontal runs, clipped. When one clip rectangle holds the whole shape, runs go straight
// to memory; otherwise each run is cut against every clip rectangle.
class SpanFiller {
  public:
    SpanFiller(const PixelBuffer& buffer, std::span<const TRect> clip, const TRect& shape)
        : buffer_(buffer), clip_(clip) {
        unclipped_ = std::any_of(clip.begin(), clip.end(),
                                 [&](const TRect& rect) { return rect.Contains(shape); });
    }

    void Fill(int y, int x1, int x2, std::uint32_t pixel) const {
        if (x2 <= x1) return;
        if (unclipped_) {
            std::fill(buffer_.Row(y) + x1, buffer_.Row(y) + x2, pixel);
            return;
        }
        for (const TRect& rect : clip_) {
            if (y < rect.Top || y >= rect.Bottom) continue;
            const int left = std::max(x1, rect.Left);
            const int right = std::min(x2, rect.Right);
            if (left < right) std::fill(buffer_.Row(y) + left, buffer_.Row(y) + right, pixel);
        }
    }

  private:
    const PixelBuffer& buffer_;
    std::span<const TRect> clip_;
    bool unclipped_ = false;
};

// One row of a shape, as insets from the box's left and right edges: the row covers
// [outer, width - outer), the brush [inner, width - inner), the pen the rest.
struct RowInsets {
    long long outer;
    long long inner;
};

// Draws the shape that `shape(width, height, paint)` describes: it hands `paint` a function from a
// row of the box to that row's insets. Only the visible rows are asked for.
template <class Shape>
TRect DrawShape(const PixelBuffer& buffer, std::span<const TRect> clip, TRect box,
                std::uint32_t pen, std::uint32_t brush, Shape shape) {
    box = Normalized(box);
    const TRect visible = Intersection(box, ClipBounds(clip));
    if (visible.IsEmpty()) return {};
    const long long width = static_cast<long long>(box.Right) - box.Left;
    const long long height = static_cast<long long>(box.Bottom) - box.Top;
    const SpanFiller filler(buffer, clip, box);
    const auto x = [&](long long inset) { return static_cast<int>(box.Left + inset); };
    shape(width, height, [&](auto insets) {
        for (int y = visible.Top; y < visible.Bottom; ++y) {
            const RowInsets row = insets(static_cast<long long>(y) - box.Top);
            if (pen == brush || 2 * row.inner >= width) {
                filler.Fill(y, x(row.outer), x(width - row.outer), pen);
                continue;
            }
            filler.Fill(y, x(row.outer), x(row.inner), pen);
            filler.Fill(y, x(row.inner), x(width - row.inner), brush);
            filler.Fill(y, x(width - row.inner), x(width - row.outer), pen);
        }
    });
    return visible;
}

// Whether the pixel at doubled distances (x, y) from the centre belongs to the ellipse with doubled
// radii (a, b). A pixel belongs when the point half a pixel nearer the centre, along the axis the
// outline crosses its row or column, lies inside: the pixels a midpoint tracer picks, filled.
bool InsideEllipse(Wide x, Wide y, Wide a, Wide b) {
    const Wide aa = a * a;
    const Wide bb = b * b;
    const Wide yIn = y > 0 ? y - 1 : 0;
    const Wide xIn = x > 0 ? x - 1 : 0;
    return x * x * bb <= aa * (bb - yIn * yIn) || xIn * xIn * bb <= aa * (bb - y * y);
}

// How many pixels row j of a width x height ellipse leaves out at each end.
long long EllipseOuterInset(long long width, long long height, long long j) {
    const Wide a = static_cast<Wide>(width - 1);
    const Wide b = static_cast<Wide>(height - 1);
    const long long doubledY = 2 * j - (height - 1);
    const Wide y = static_cast<Wide>(doubledY < 0 ? -doubledY : doubledY);
    long long low = 0;
    long long high = (width - 1) / 2;
    while (low < high) {
        const long long middle = (low + high) / 2;
        if (InsideEllipse(a - 2 * static_cast<Wide>(middle), y, a, b)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// Row j of a width x height ellipse. The brush stops where the row above or below is narrower,
// so that the pen closes the outline.
RowInsets EllipseRow(long long width, long long height, long long j) {
    constexpr long long kOutside = std::numeric_limits<long long>::max() / 4;
    const long long own = EllipseOuterInset(width, height, j);
    const long long above = j > 0 ? EllipseOuterInset(width, height, j - 1) : kOutside;
    const long long below = j + 1 < height ? EllipseOuterInset(width, height, j + 1) : kOutside;
    return {own, std::max({own + 1, above, below})};
}

// The rows of one ellipse size, kept for the few sizes drawn last: a snake
// redraws hundreds of circles of one size on every tick.
class EllipseProfiles {
  public:
    static constexpr long long kMaxCachedHeight = 4096;

    const std::vector<RowInsets>& Get(long long width, long long height) {
        for (Entry& entry : entries_) {
            if (entry.width == width && entry.height == height) return entry.rows;
        }
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        entry.width = width;
        entry.height = height;
        entry.rows.resize(static_cast<std::size_t>(height));
        for (long long j = 0; j < height; ++j) {
            entry.rows[static_cast<std::size_t>(j)] = EllipseRow(width, height, j);
        }
        return entry.rows;
    }

  private:
    struct Entry {
        long long width = -1;
        long long height = -1;
        std::vector<RowInsets> rows;
    };
    std::array<Entry, 4> entries_;
    std::size_t next_ = 0;
};

EllipseProfiles& Profiles() {
    static EllipseProfiles profiles;
    return profiles;
}

}  // namespace

TRect FillRect(const PixelBuffer& buffer, std::span<const TRect> clip, TRect rect,
               std::uint32_t pixel) {
    rect = Normalized(rect);
    const TRect touched = Intersection(rect, ClipBounds(clip));
    if (touched.IsEmpty()) return {};
    const SpanFiller filler(buffer, clip, rect);
    for (int y = touched.Top; y < touched.Bottom; ++y)
        filler.Fill(y, touched.Left, touched.Right, pixel);
    return touched;
}

TRect DrawEllipse(const PixelBuffer& buffer, std::span<const TRect> clip, TRect box,
                  std::uint32_t pen, std::uint32_t brush) {
    return DrawShape(
        buffer, clip, box, pen, brush, [](long long width, long long height, auto paint) {
            if (height <= EllipseProfiles::kMaxCachedHeight) {
                const std::vector<RowInsets>& rows = Profiles().Get(width, height);
                paint([&rows](long long j) { return rows[static_cast<std::size_t>(j)]; });
            } else {
                paint([=](long long j) { return EllipseRow(width, height, j); });
            }
        });
}

TRect DrawRectangle(const PixelBuffer& buffer, std::span<const TRect> clip, TRect box,
                    std::uint32_t pen, std::uint32_t brush) {
    return DrawShape(
        buffer, clip, box, pen, brush, [](long long width, long long height, auto paint) {
            paint([=](long long j) { return RowInsets{0, j == 0 || j == height - 1 ? width : 1}; });
        });
}

}  // namespace forms
