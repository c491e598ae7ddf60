// SPDX-License-Identifier: MIT
#include "forms/platform/wayland/shm_buffers.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "forms/drawing/pixel_layout.hpp"

namespace forms {

struct ShmBuffers::Buffer {
    wl_buffer* buffer = nullptr;
    std::byte* pixels = nullptr;
    std::size_t size = 0;
    int stride = 0;
    bool held = false;
    bool barStale = true;
    // The canvas parts this buffer does not show as they are now.
    Damage stale;

    // Also runs for a buffer that Free gives up half made, when both pointers are still null.
    ~Buffer() {
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        if (pixels != nullptr) munmap(pixels, size);
    }

    static void Release(void* data, wl_buffer*) { static_cast<Buffer*>(data)->held = false; }
    static constexpr wl_buffer_listener kListener = {&Release};
};

ShmBuffers::ShmBuffers(wl_shm* shm) : shm_(shm) {}

ShmBuffers::~ShmBuffers() = default;

void ShmBuffers::Resize(int width, int height, TRect canvas, int scale, int top,
                        std::uint32_t background) {
    buffers_.clear();
    width_ = width;
    height_ = height;
    canvas_ = canvas;
    scale_ = scale;
    top_ = top;
    background_ = background;
}

// Held buffers are marked too: they miss the change just the same and must catch up when they are
// next drawn.
void ShmBuffers::Changed(std::span<const TRect> rects) {
    for (const auto& buffer : buffers_) {
        for (const TRect& rect : rects) buffer->stale.Add(rect);
    }
}

void ShmBuffers::BarChanged() {
    for (const auto& buffer : buffers_) buffer->barStale = true;
}

ShmBuffers::Buffer* ShmBuffers::Free() {
    for (const auto& buffer : buffers_) {
        if (!buffer->held) return buffer.get();
    }
    if (buffers_.size() == kMaxBuffers) return nullptr;
    auto buffer = std::make_unique<Buffer>();
    buffer->stride = width_ * 4;
    buffer->size = static_cast<std::size_t>(buffer->stride) * height_;
    const int fd = memfd_create("vorta-buffer", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, static_cast<off_t>(buffer->size)) != 0) {
        close(fd);
        return nullptr;
    }
    // Every page is written before the buffer is shown: taken in one go, not fault by fault.
    void* pixels =
        mmap(nullptr, buffer->size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    buffer->pixels = static_cast<std::byte*>(pixels);
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int>(buffer->size));
    buffer->buffer =
        wl_shm_pool_create_buffer(pool, 0, width_, height_, buffer->stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer->buffer, &Buffer::kListener, buffer.get());
    // Beyond the picture, where the device size leaves a sliver, the window's colour shows; the
    // bar and the canvas are copied over the rest.
    const int pictureWidth = (canvas_.Right - canvas_.Left) * scale_;
    const int pictureBottom = top_ + (canvas_.Bottom - canvas_.Top) * scale_;
    auto* words = reinterpret_cast<std::uint32_t*>(buffer->pixels);
    for (int y = 0; y < height_; ++y) {
        std::uint32_t* row = words + static_cast<std::size_t>(y) * width_;
        const int from = y < pictureBottom ? std::min(pictureWidth, width_) : 0;
        std::fill(row + from, row + width_, background_);
    }
    buffer->stale.Add(canvas_);
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

wl_buffer* ShmBuffers::Draw(const PixelBuffer& canvas, const PixelBuffer& bar, bool& ok) {
    ok = true;
    const bool full = buffers_.size() == kMaxBuffers;
    Buffer* buffer = Free();
    if (buffer == nullptr) {
        ok = full;
        return nullptr;
    }
    // The canvas's 0x00RRGGBB words are XRGB8888 as they are.
    const PixelLayout layout{};
    if (buffer->barStale && bar.Width > 0) {
        const TRect whole = Intersection(bar.Bounds(), {0, 0, width_, top_});
        CopyScaled(bar, whole, 1, layout, buffer->pixels, static_cast<std::size_t>(buffer->stride));
    }
    buffer->barStale = false;
    for (const TRect& rect : buffer->stale.Rects()) {
        const TRect part = Intersection(rect, canvas.Bounds());
        if (part.IsEmpty()) continue;
        std::byte* first = buffer->pixels +
                           (static_cast<std::size_t>(part.Top) * scale_ + top_) * buffer->stride +
                           static_cast<std::size_t>(part.Left) * scale_ * 4;
        CopyScaled(canvas, part, scale_, layout, first, static_cast<std::size_t>(buffer->stride));
    }
    buffer->stale.Clear();
    buffer->held = true;
    return buffer->buffer;
}

}  // namespace forms
