// SPDX-License-Identifier: MIT
#include "forms/platform/win32/win32_presenter.hpp"

#include <algorithm>

#include "forms/drawing/pixel_layout.hpp"
#include "forms/drawing/win32_gdi.hpp"

namespace forms {

namespace {

// A 32-bit DIB holds 0x00RRGGBB words, the canvas's own.
constexpr PixelLayout kDibLayout{};

}  // namespace

Win32Presenter::~Win32Presenter() { Release(); }

void Win32Presenter::Release() {
    if (dc_ == nullptr) return;
    SelectObject(dc_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    bits_ = nullptr;
    bandWidth_ = 0;
}

void Win32Presenter::SetScale(int scale) {
    if (scale == scale_) return;
    Release();
    scale_ = scale;
}

void Win32Presenter::Fit(int canvasWidth) {
    const int width = canvasWidth * scale_;
    if (dc_ != nullptr && width <= bandWidth_) return;
    Release();
    void* bits = nullptr;
    HBITMAP bitmap = CreateTopDownDib(width, kBandRows * scale_, &bits);
    if (bitmap == nullptr) return;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = bitmap;
    oldBitmap_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<std::byte*>(bits);
    bandWidth_ = width;
}

void Win32Presenter::Present(const PixelBuffer& canvas, std::span<const TRect> rects) {
    Fit(canvas.Width);
    if (bits_ == nullptr) return;
    HDC window = GetDC(window_);
    const std::size_t stride = static_cast<std::size_t>(bandWidth_) * 4;
    for (const TRect& rect : rects) {
        const TRect part = Intersection(rect, canvas.Bounds());
        for (int top = part.Top; top < part.Bottom; top += kBandRows) {
            const TRect band{part.Left, top, part.Right, std::min(top + kBandRows, part.Bottom)};
            CopyScaled(canvas, band, scale_, kDibLayout, bits_, stride);
            GdiFlush();
            BitBlt(window, band.Left * scale_, band.Top * scale_, (band.Right - band.Left) * scale_,
                   (band.Bottom - band.Top) * scale_, dc_, 0, 0, SRCCOPY);
        }
    }
    ReleaseDC(window_, window);
}

TRect Win32Presenter::ToCanvas(const RECT& part) const {
    return {static_cast<int>(part.left) / scale_, static_cast<int>(part.top) / scale_,
            (static_cast<int>(part.right) + scale_ - 1) / scale_,
            (static_cast<int>(part.bottom) + scale_ - 1) / scale_};
}

}  // namespace forms
