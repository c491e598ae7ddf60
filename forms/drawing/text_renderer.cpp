// SPDX-License-Identifier: MIT
#include "text_renderer.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <limits>

namespace forms {

namespace {

// Debian's fonts-wine ships free stand-ins for the toolkit's classic faces outside fontconfig's
// folders; the one our forms use is added to this process when it is installed.
constexpr const char* kClassicFontFiles[] = {"/usr/share/wine/fonts/ms_sans_serif.ttf"};

void AddClassicFonts() {
    static const bool added = [] {
        for (const char* file : kClassicFontFiles) {
            FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file));
        }
        return true;
    }();
    (void)added;
}

struct FaceChoice {
    std::string family;
    double size;
};

// A scalable face is used at the character height as its em size. A bitmap face's strikes are
// named by their cell height, which includes the internal leading, so the smallest strike that
// holds the character height is the one drawn for it.
FaceChoice ChooseFace(const std::string& family, int characterHeight) {
    FaceChoice choice{"sans", static_cast<double>(characterHeight)};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_SCALABLE, FC_PIXEL_SIZE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    double best = std::numeric_limits<double>::infinity();
    for (int f = 0; fonts != nullptr && f < fonts->nfont; ++f) {
        FcBool scalable = FcFalse;
        FcPatternGetBool(fonts->fonts[f], FC_SCALABLE, 0, &scalable);
        if (scalable) {
            best = characterHeight;
            break;
        }
        double strike = 0;
        for (int n = 0;
             FcPatternGetDouble(fonts->fonts[f], FC_PIXEL_SIZE, n, &strike) == FcResultMatch; ++n) {
            if (strike >= characterHeight && strike < best) best = strike;
        }
    }
    if (std::isfinite(best)) choice = {family, best};
    if (fonts != nullptr) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return choice;
}

}  // namespace

struct TextRenderer::Cairo {
    cairo_scaled_font_t* font = nullptr;
    int ascent = 0;
    int cellHeight = 0;

    // The surface drawn on last, kept while the caller draws on the same pixels.
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;

    void Unbind() {
        if (context != nullptr) cairo_destroy(context);
        if (surface != nullptr) cairo_surface_destroy(surface);
        context = nullptr;
        surface = nullptr;
    }

    void Bind(const PixelBuffer& buffer) {
        if (surface != nullptr && buffer.Pixels == pixels && buffer.Width == width &&
            buffer.Height == height && buffer.Stride == stride) {
            cairo_surface_mark_dirty(surface);
            return;
        }
        Unbind();
        pixels = buffer.Pixels;
        width = buffer.Width;
        height = buffer.Height;
        stride = buffer.Stride;
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                      CAIRO_FORMAT_RGB24, width, height,
                                                      stride * static_cast<int>(sizeof *pixels));
        context = cairo_create(surface);
        cairo_set_scaled_font(context, font);
    }
};

TextRenderer::TextRenderer(const std::string& family, int characterHeight)
    : cairo_(std::make_unique<Cairo>()) {
    AddClassicFonts();
    const FaceChoice choice = ChooseFace(family, characterHeight);
    cairo_font_face_t* face = cairo_toy_font_face_create(
        choice.family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t size;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&size, choice.size, choice.size);
    cairo_matrix_init_identity(&identity);
    // Whole-pixel advances, so that a text's cell has a width in pixels.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_->font = cairo_scaled_font_create(face, &size, &identity, options);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(cairo_->font, &extents);
    cairo_->ascent = static_cast<int>(std::lround(extents.ascent));
    cairo_->cellHeight = static_cast<int>(std::lround(extents.ascent + extents.descent));
}

TextRenderer::~TextRenderer() {
    cairo_->Unbind();
    cairo_scaled_font_destroy(cairo_->font);
}

int TextRenderer::CellHeight() const { return cairo_->cellHeight; }

int TextRenderer::Advance(std::string_view text) const {
    const std::string zeroTerminated(text);
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(cairo_->font, zeroTerminated.c_str(), &extents);
    return static_cast<int>(std::ceil(extents.x_advance));
}

void TextRenderer::Draw(const PixelBuffer& buffer, std::span<const TRect> clip, int x, int y,
                        std::string_view text, TColor color) {
    cairo_->Bind(buffer);
    cairo_t* context = cairo_->context;
    const std::string zeroTerminated(text);
    const TColor rgb = ColorToRGB(color);
    cairo_save(context);
    for (const TRect& rect : clip) {
        cairo_rectangle(context, rect.Left, rect.Top, rect.Right - rect.Left,
                        rect.Bottom - rect.Top);
    }
    cairo_clip(context);
    cairo_set_source_rgb(context, (rgb & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                         (rgb >> 16 & 0xFF) / 255.0);
    cairo_move_to(context, x, y + cairo_->ascent);
    cairo_show_text(context, zeroTerminated.c_str());
    cairo_restore(context);
    cairo_surface_flush(cairo_->surface);
}

}  // namespace forms
