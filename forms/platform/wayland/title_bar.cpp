// SPDX-License-Identifier: MIT
#include "forms/platform/wayland/title_bar.hpp"

#include <span>
#include <utility>

#include "forms/core/color.hpp"
#include "forms/drawing/rasterizer.hpp"

namespace forms {

namespace {

// The classic desktop's title bar colours, active and inactive, and its caption's.
constexpr TColor kActiveBar = RGB(0, 0, 128);
constexpr TColor kInactiveBar = RGB(128, 128, 128);
constexpr TColor kActiveCaption = RGB(255, 255, 255);
constexpr TColor kInactiveCaption = RGB(212, 208, 200);
constexpr TColor kBoxFace = RGB(240, 240, 240);
constexpr TColor kBoxEdge = RGB(64, 64, 64);
// Lit while the pointer is over it, so that the user sees what a click there does.
constexpr TColor kBoxLit = RGB(232, 17, 35);
constexpr TColor kCross = RGB(0, 0, 0);
constexpr TColor kCrossLit = RGB(255, 255, 255);

// In canvas pixels: the close box is 16 x 14, 4 from the right and from the top.
constexpr int kBoxWidth = 16;
constexpr int kBoxHeight = 14;
constexpr int kBoxMargin = 4;
constexpr int kCaptionLeft = 4;
constexpr int kCaptionHeight = 11;
// A scalable face, so that the caption is drawn at every scale's own size, never enlarged.
constexpr const char* kCaptionFamily = "DejaVu Sans";

}  // namespace

TitleBar::TitleBar(std::string caption) : caption_(std::move(caption)) {}

TitleBar::~TitleBar() = default;

void TitleBar::Resize(int width, int scale) {
    if (width == width_ && scale == scale_ && !pixels_.empty()) return;
    if (scale != scale_) text_.reset();
    width_ = width;
    scale_ = scale;
    const int deviceWidth = width * scale;
    const int deviceHeight = kHeight * scale;
    pixels_.assign(static_cast<std::size_t>(deviceWidth) * deviceHeight, 0);
    buffer_ = {pixels_.data(), deviceWidth, deviceHeight, deviceWidth};
    drawn_ = false;
}

const PixelBuffer& TitleBar::Pixels() {
    if (!drawn_ && !pixels_.empty()) Draw();
    drawn_ = true;
    return buffer_;
}

TRect TitleBar::CloseBox() const {
    const int right = width_ - kBoxMargin;
    return {right - kBoxWidth, kBoxMargin, right, kBoxMargin + kBoxHeight};
}

TitleBar::Part TitleBar::At(double x, double y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= kHeight) return Part::None;
    const TRect box = CloseBox();
    if (x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom) return Part::CloseBox;
    return Part::Caption;
}

bool TitleBar::SetActive(bool active) {
    if (active == active_) return false;
    active_ = active;
    drawn_ = false;
    return true;
}

bool TitleBar::SetCloseLit(bool lit) {
    if (lit == closeLit_) return false;
    closeLit_ = lit;
    drawn_ = false;
    return true;
}

void TitleBar::Draw() {
    // The face is looked up at the first drawing at a scale, which takes a few milliseconds.
    if (text_ == nullptr)
        text_ = std::make_unique<TextRenderer>(kCaptionFamily, kCaptionHeight * scale_);
    const int n = scale_;
    const TRect all = buffer_.Bounds();
    const std::span<const TRect> clip(&all, 1);
    auto device = [n](TRect r) { return TRect{r.Left * n, r.Top * n, r.Right * n, r.Bottom * n}; };
    FillRect(buffer_, clip, all, ColorToPixel(active_ ? kActiveBar : kInactiveBar));

    // The box's edge is a canvas pixel wide, a block at every scale like the client area's.
    const TRect box = CloseBox();
    FillRect(buffer_, clip, device(box), ColorToPixel(kBoxEdge));
    FillRect(buffer_, clip, device({box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1}),
             ColorToPixel(closeLit_ ? kBoxLit : kBoxFace));
    // An X two canvas pixels thick and 8 across in the box's middle.
    const std::uint32_t cross = ColorToPixel(closeLit_ ? kCrossLit : kCross);
    const int left = box.Left + (kBoxWidth - 8) / 2;
    const int top = box.Top + (kBoxHeight - 8) / 2;
    for (int i = 0; i < 7; ++i) {
        FillRect(buffer_, clip, device({left + i, top + i, left + i + 2, top + i + 1}), cross);
        FillRect(buffer_, clip, device({left + 6 - i, top + i, left + 8 - i, top + i + 1}), cross);
    }

    // The caption stops short of the close box.
    const TRect captionClip{0, 0, (box.Left - kBoxMargin) * n, kHeight * n};
    const int y = (kHeight * n - text_->CellHeight()) / 2;
    text_->Draw(buffer_, std::span<const TRect>(&captionClip, 1), kCaptionLeft * n, y, caption_,
                active_ ? kActiveCaption : kInactiveCaption);
}

}  // namespace forms
