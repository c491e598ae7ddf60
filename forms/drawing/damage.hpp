// SPDX-License-Identifier: MIT
// The parts of a surface drawn since they were last shown, kept as a few rectangles so that
// showing them costs a few copies, not one per drawing call.
#pragma once

#include <cstddef>
#include <vector>

#include "forms/core/rect.hpp"

namespace forms {

class Damage {
  public:
    static constexpr std::size_t kMaxRects = 16;

    void Add(const TRect& rect);
    const std::vector<TRect>& Rects() const { return rects_; }
    void Clear() {
        rects_.clear();
        last_ = 0;
    }

  private:
    std::vector<TRect> rects_;
    std::size_t last_ = 0;
};

}  // namespace forms
