// SPDX-License-Identifier: MIT
#include "forms/drawing/text_renderer.hpp"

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

// Where the classic face is missing, the stand-in is narrowed to its width, so that a text laid out
// for the classic face fits where it was meant to. The sample has every letter of the texts'
// alphabet, about as often as a text has them; it is 314 pixels wide in the classic face at the
// character height 11, and as much wider at a larger height.
constexpr const char* kWidthSample = "съешь же ещё этих мягких французских булок, да выпей чаю";
constexpr double kClassicSampleWidthPerPixel = 314.0 / 11;

struct FaceChoice {
    std::string family;
    double size;
    bool standIn = false;
};

// Whole-pixel advances, so that a text's cell has a width in pixels.
cairo_scaled_font_t* MakeFont(cairo_font_face_t* face, double width, double height) {
    cairo_matrix_t size;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&size, width, height);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &size, &identity, options);
    cairo_font_options_destroy(options);
    return font;
}

double AdvanceOf(cairo_scaled_font_t* font, const char* text) {
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(font, text, &extents);
    return extents.x_advance;
}

// A scalable face is used at the character height as its em size. A bitmap face's strikes are
// named by their cell height, which includes the internal leading, so the smallest strike that
// holds the character height is the one drawn for it.
FaceChoice ChooseFace(const std::string& family, int characterHeight) {
    FaceChoice choice{"sans", static_cast<double>(characterHeight), true};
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
    if (std::isfinite(best)) choice = {family, best, false};
    if (fonts != nullptr) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return choice;
}

}  // namespace

struct TextRenderer::Face {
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
    : face_(std::make_unique<Face>()) {
    AddClassicFonts();
    const FaceChoice choice = ChooseFace(family, characterHeight);
    cairo_font_face_t* face = cairo_toy_font_face_create(
        choice.family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    face_->font = MakeFont(face, choice.size, choice.size);
    const double classicWidth = kClassicSampleWidthPerPixel * characterHeight;
    // Each advance is rounded to a pixel, so a narrowing can fall short: it is taken again.
    double narrowed = choice.size;
    for (int attempt = 0; choice.standIn && attempt < 4; ++attempt) {
        const double width = AdvanceOf(face_->font, kWidthSample);
        if (width <= classicWidth) break;
        narrowed *= classicWidth / width;
        cairo_scaled_font_destroy(face_->font);
        face_->font = MakeFont(face, narrowed, choice.size);
    }
    cairo_font_face_destroy(face);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(face_->font, &extents);
    face_->ascent = static_cast<int>(std::lround(extents.ascent));
    face_->cellHeight = static_cast<int>(std::lround(extents.ascent + extents.descent));
}

TextRenderer::~TextRenderer() {
    face_->Unbind();
    cairo_scaled_font_destroy(face_->font);
}

int TextRenderer::CellHeight() const { return face_->cellHeight; }

int TextRenderer::Advance(std::string_view text) const {
    const std::string zeroTerminated(text);
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(face_->font, zeroTerminated.c_str(), &extents);
    return static_cast<int>(std::ceil(extents.x_advance));
}

void TextRenderer::Draw(const PixelBuffer& buffer, std::span<const TRect> clip, int x, int y,
                        std::string_view text, TColor color) {
    face_->Bind(buffer);
    cairo_t* context = face_->context;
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
    cairo_move_to(context, x, y + face_->ascent);
    cairo_show_text(context, zeroTerminated.c_str());
    cairo_restore(context);
    cairo_surface_flush(face_->surface);
}

}  // namespace forms
