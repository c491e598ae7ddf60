// SPDX-License-Identifier: MIT
#include "forms/platform/x11/x11_presenter.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <string>

#include "forms/toolkit/display_unavailable.hpp"

namespace forms {

namespace {

// The bits per pixel the server keeps for a depth, from its list of pixmap formats.
int BitsPerPixel(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    }
    if (formats != nullptr) XFree(formats);
    return bits;
}

}  // namespace

X11Presenter::X11Presenter(Display* display, ::Window window, int scale)
    : display_(display), window_(window), scale_(scale) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        throw DisplayUnavailable("cannot read the window's visual");
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    layout_ = {static_cast<std::uint32_t>(visual_->red_mask),
               static_cast<std::uint32_t>(visual_->green_mask),
               static_cast<std::uint32_t>(visual_->blue_mask), BitsPerPixel(display, depth_) / 8};
    // A screen whose only straight visual is DirectColor gets a colour map that SDL fills as a
    // ramp, so it takes pixels as TrueColor does. Palette screens would need colours allocated; no
    // desktop of this century offers only those.
    const bool straight = visual_->c_class == TrueColor || visual_->c_class == DirectColor;
    if (!straight || !IsSupported(layout_)) {
        throw DisplayUnavailable(
            "cannot show the window: the screen has no TrueColor visual (depth " +
            std::to_string(depth_) + ")");
    }
    gc_ = XCreateGC(display, window, 0, nullptr);
}

X11Presenter::~X11Presenter() {
    if (image_ != nullptr) {
        image_->data = nullptr;  // the pixels are ours
        XDestroyImage(image_);
    }
    if (gc_ != nullptr) XFreeGC(display_, gc_);
}

void X11Presenter::Fit(int canvasWidth) {
    const int width = canvasWidth * scale_;
    const int height = kBandRows * scale_;
    if (image_ != nullptr && image_->width == width) return;
    if (image_ != nullptr) {
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * layout_.BytesPerPixel;
    pixels_.assign(stride * static_cast<std::size_t>(height), std::byte{0});
    image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                          reinterpret_cast<char*>(pixels_.data()), static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 32, static_cast<int>(stride));
    if (image_ == nullptr) throw DisplayUnavailable("cannot make an image of the window");
    // The words are written in this machine's order; Xlib swaps them for a server of the other.
    image_->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
}

void X11Presenter::Present(const PixelBuffer& canvas, std::span<const TRect> rects) {
    Fit(canvas.Width);
    for (const TRect& rect : rects) {
        const TRect part = Intersection(rect, canvas.Bounds());
        for (int top = part.Top; top < part.Bottom; top += kBandRows) {
            const TRect band{part.Left, top, part.Right, std::min(top + kBandRows, part.Bottom)};
            if (band.IsEmpty()) break;
            // Xlib has taken the pixels by the time it returns: the band can be filled again.
            CopyScaled(canvas, band, scale_, layout_, pixels_.data(),
                       static_cast<std::size_t>(image_->bytes_per_line));
            XPutImage(display_, window_, gc_, image_, 0, 0, band.Left * scale_, band.Top * scale_,
                      static_cast<unsigned>((band.Right - band.Left) * scale_),
                      static_cast<unsigned>((band.Bottom - band.Top) * scale_));
        }
    }
    XFlush(display_);
}

}  // namespace forms
