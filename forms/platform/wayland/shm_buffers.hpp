// SPDX-License-Identifier: MIT
// The window's two or three wl_shm buffers in device pixels: the title bar's pixels at the top,
// where there is one, and the canvas below it. Each remembers which canvas parts changed since
// it was last drawn, and whether the bar did, so that only those are copied into it when it is
// used again; a buffer the compositor still holds is not touched, and a third is made only when
// both others are held.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "forms/drawing/damage.hpp"
#include "forms/drawing/pixel_buffer.hpp"

struct wl_buffer;
struct wl_shm;

namespace forms {

class ShmBuffers {
  public:
    static constexpr std::size_t kMaxBuffers = 3;

    explicit ShmBuffers(wl_shm* shm);
    ~ShmBuffers();
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    // Buffers of this many device pixels for a canvas of `canvas` pixels drawn at `scale` from
    // the device row `top` down (the bar's rows above it), with the 0x00RRGGBB `background`
    // where the picture does not reach; the old ones go.
    void Resize(int width, int height, TRect canvas, int scale, int top, std::uint32_t background);
    // These canvas parts changed: every buffer has them to copy before it is shown again.
    void Changed(std::span<const TRect> rects);
    // The title bar's pixels changed: every buffer has them to copy before it is shown again.
    void BarChanged();
    // A buffer the compositor does not hold, brought up to date with `canvas` and `bar` (device
    // pixels, none where its width is 0) and given to it until it says it is done with it; null
    // while all are held. False from `ok` when no buffer could be made.
    wl_buffer* Draw(const PixelBuffer& canvas, const PixelBuffer& bar, bool& ok);

  private:
    struct Buffer;

    Buffer* Free();

    wl_shm* shm_;
    int width_ = 0;
    int height_ = 0;
    TRect canvas_;
    int scale_ = 1;
    int top_ = 0;
    std::uint32_t background_ = 0;
    std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace forms
