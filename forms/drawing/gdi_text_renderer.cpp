// SPDX-License-Identifier: MIT
#include "forms/drawing/text_renderer.hpp"

#include <algorithm>

#include "forms/drawing/win32_gdi.hpp"

namespace forms {

// GDI draws into a DIB section of its own; the part of the surface a text covers is copied there,
// drawn on and copied back within the clip, so the glyphs land on the background the caller
// painted, as opaque text on the brush would.
struct TextRenderer::Face {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    int cellHeight = 0;

    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;

    // A scratch surface at least `w` x `h`, rows of `width` words from the top.
    void Reserve(int w, int h) {
        if (w <= width && h <= height) return;
        w = std::max(w, width);
        h = std::max(h, height);
        void* memory = nullptr;
        HBITMAP fresh = CreateTopDownDib(w, h, &memory);
        if (fresh == nullptr) return;
        if (bitmap != nullptr) {
            SelectObject(dc, oldBitmap);
            DeleteObject(bitmap);
        }
        bitmap = fresh;
        oldBitmap = SelectObject(dc, bitmap);
        bits = static_cast<std::uint32_t*>(memory);
        width = w;
        height = h;
    }

    ~Face() {
        if (bitmap != nullptr) {
            SelectObject(dc, oldBitmap);
            DeleteObject(bitmap);
        }
        SelectObject(dc, oldFont);
        DeleteObject(font);
        DeleteDC(dc);
    }
};

TextRenderer::TextRenderer(const std::string& family, int characterHeight)
    : face_(std::make_unique<Face>()) {
    face_->dc = CreateCompatibleDC(nullptr);
    // A negative height asks for the character height, as the toolkit's font heights do; GDI
    // chooses its nearest face itself where `family` is missing.
    face_->font =
        CreateFontW(-characterHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_DONTCARE, WideText(family).c_str());
    face_->oldFont = SelectObject(face_->dc, face_->font);
    SetBkMode(face_->dc, TRANSPARENT);
    SetTextAlign(face_->dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    TEXTMETRICW metrics{};
    GetTextMetricsW(face_->dc, &metrics);
    face_->cellHeight = metrics.tmHeight;
}

TextRenderer::~TextRenderer() = default;

int TextRenderer::CellHeight() const { return face_->cellHeight; }

int TextRenderer::Advance(std::string_view text) const {
    const std::wstring wide = WideText(text);
    SIZE size{};
    GetTextExtentPoint32W(face_->dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

void TextRenderer::Draw(const PixelBuffer& buffer, std::span<const TRect> clip, int x, int y,
                        std::string_view text, TColor color) {
    TRect area;
    for (const TRect& rect : clip) area = Union(area, Intersection(rect, buffer.Bounds()));
    if (area.IsEmpty()) return;
    const int w = area.Right - area.Left;
    const int h = area.Bottom - area.Top;
    Face& face = *face_;
    face.Reserve(w, h);
    if (face.bits == nullptr || face.width < w || face.height < h) return;
    for (int row = 0; row < h; ++row) {
        const std::uint32_t* from = buffer.Row(area.Top + row) + area.Left;
        std::copy(from, from + w, face.bits + static_cast<long>(row) * face.width);
    }
    const std::wstring wide = WideText(text);
    SetTextColor(face.dc, ColorToRGB(color));
    TextOutW(face.dc, x - area.Left, y - area.Top, wide.c_str(), static_cast<int>(wide.size()));
    GdiFlush();
    for (const TRect& rect : clip) {
        const TRect part = Intersection(rect, area);
        for (int row = part.Top; row < part.Bottom; ++row) {
            const std::uint32_t* from = face.bits + static_cast<long>(row - area.Top) * face.width +
                                        (part.Left - area.Left);
            std::copy(from, from + (part.Right - part.Left), buffer.Row(row) + part.Left);
        }
    }
}

}  // namespace forms
