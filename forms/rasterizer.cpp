#include "rasterizer.hpp"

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

// Paints rows `first` to `last` of a shape whose row insets `insets(j)` gives.
template <class Insets>
void PaintRows(const SpanFiller& filler, const TRect& box, int first, int last, Insets insets,
               std::uint32_t pen, std::uint32_t brush) {
    const long long width = static_cast<long long>(box.Right) - box.Left;
    for (int j = first; j <= last; ++j) {
        const RowInsets row = insets(j);
        const int y = box.Top + j;
        const auto x = [&](long long inset) { return static_cast<int>(box.Left + inset); };
        if (pen == brush || 2 * row.inner >= width) {
            filler.Fill(y, x(row.outer), x(width - row.outer), pen);
            continue;
        }
        filler.Fill(y, x(row.outer), x(row.inner), pen);
        filler.Fill(y, x(row.inner), x(width - row.inner), brush);
        filler.Fill(y, x(width - row.inner), x(width - row.outer), pen);
    }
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

// The outer insets of every row of one ellipse size, kept for the few sizes drawn last: a snake
// redraws hundreds of circles of one size on every tick.
class EllipseProfiles {
  public:
    static constexpr long long kMaxCachedHeight = 4096;

    const std::vector<long long>& Get(long long width, long long height) {
        for (Entry& entry : entries_) {
            if (entry.width == width && entry.height == height) return entry.outer;
        }
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        entry.width = width;
        entry.height = height;
        entry.outer.resize(static_cast<std::size_t>(height));
        for (long long j = 0; j < height; ++j) {
            entry.outer[static_cast<std::size_t>(j)] = EllipseOuterInset(width, height, j);
        }
        return entry.outer;
    }

  private:
    struct Entry {
        long long width = -1;
        long long height = -1;
        std::vector<long long> outer;
    };
    std::array<Entry, 4> entries_;
    std::size_t next_ = 0;
};

EllipseProfiles& Profiles() {
    static EllipseProfiles profiles;
    return profiles;
}

// The rows of `box` that `clip` lets through, relative to its top; false when none.
bool VisibleRows(const TRect& box, const TRect& bounds, int& first, int& last) {
    const TRect visible = Intersection(box, bounds);
    if (visible.IsEmpty()) return false;
    first = visible.Top - box.Top;
    last = visible.Bottom - 1 - box.Top;
    return true;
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
    box = Normalized(box);
    const TRect bounds = ClipBounds(clip);
    int first = 0;
    int last = 0;
    if (!VisibleRows(box, bounds, first, last)) return {};
    const long long width = static_cast<long long>(box.Right) - box.Left;
    const long long height = static_cast<long long>(box.Bottom) - box.Top;
    const SpanFiller filler(buffer, clip, box);
    constexpr long long kOutside = std::numeric_limits<long long>::max() / 4;
    const auto paint = [&](auto outer) {
        PaintRows(
            filler, box, first, last,
            [&](int j) {
                const long long above = j > 0 ? outer(j - 1) : kOutside;
                const long long below = j + 1 < height ? outer(j + 1) : kOutside;
                const long long own = outer(j);
                return RowInsets{own, std::max({own + 1, above, below})};
            },
            pen, brush);
    };
    if (height <= EllipseProfiles::kMaxCachedHeight) {
        const std::vector<long long>& outer = Profiles().Get(width, height);
        paint([&](long long j) { return outer[static_cast<std::size_t>(j)]; });
    } else {
        paint([&](long long j) { return EllipseOuterInset(width, height, j); });
    }
    return Intersection(box, bounds);
}

TRect DrawRectangle(const PixelBuffer& buffer, std::span<const TRect> clip, TRect box,
                    std::uint32_t pen, std::uint32_t brush) {
    box = Normalized(box);
    const TRect bounds = ClipBounds(clip);
    int first = 0;
    int last = 0;
    if (!VisibleRows(box, bounds, first, last)) return {};
    const long long width = static_cast<long long>(box.Right) - box.Left;
    const int lastRow = box.Bottom - 1 - box.Top;
    const SpanFiller filler(buffer, clip, box);
    PaintRows(
        filler, box, first, last,
        [&](int j) {
            const bool edge = j == 0 || j == lastRow;
            return RowInsets{0, edge ? width : 1};
        },
        pen, brush);
    return Intersection(box, bounds);
}

}  // namespace forms
