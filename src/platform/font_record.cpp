#include "platform/font_record.h"

#include <algorithm>
#include <cmath>

namespace platform::fonts {
namespace {

// Bytes of glyphs one font keeps at most, whatever its glyph count allows: large sizes with wide
// edges make glyphs of a hundred kilobytes each.
constexpr size_t kMaxGlyphCacheBytes = size_t{8} << 20;
// Smoothing bits of a font type, and its edge bit.
constexpr int kAntialiasBits = 0x32;
constexpr int kEdgeBit = 0x01;
// The ascent of a face that gives no usable ascender and descender: seven eighths of the cell.
constexpr int kFallbackAscentEighths = 7;

bool IsControl(char32_t cp) {
    return cp < 0x20 || cp == 0x7F;
}

}  // namespace

bool TypeIsAntialiased(int type) {
    return (type & kAntialiasBits) != 0;
}
bool TypeHasEdge(int type) {
    return (type & kEdgeBit) != 0;
}

FontRecord::FontRecord(FaceLibrary& library, const FontRequest& request, int cacheChars)
    : library_(&library), request_(request), cache_(cacheChars, kMaxGlyphCacheBytes) {}

std::unique_ptr<FontRecord> FontRecord::Make(FaceLibrary& library, const FontRequest& request, int cacheChars) {
    std::unique_ptr<FontRecord> record(new FontRecord(library, request, cacheChars));
    auto source = library.Resolve(request.family, request.thickness, request.italic);
    if (!source) return nullptr;
    record->source_ = *source;
    record->primary_ = SizedFace::Make(library.OpenFace(*source), request.size);
    if (!record->primary_) return nullptr;

    FT_Face face = record->primary_->Activate();
    GlyphStyle& style = record->style_;
    style.edge = request.edgeSize;
    style.antialias = TypeIsAntialiased(request.type);
    style.embolden = source->embolden;
    style.italic = request.italic;
    // The baseline divides the cell as the face's ascender and descender divide its line, so
    // that every character of the face stays within the cell whatever line gap the face has.
    const long ascender = face->ascender, descender = -static_cast<long>(face->descender);
    if (FT_IS_SCALABLE(face) && ascender > 0 && descender >= 0)
        style.ascent =
            static_cast<int>(std::lround(static_cast<double>(request.size) * ascender / (ascender + descender)));
    else if (face->size && face->size->metrics.ascender > 0)
        style.ascent = static_cast<int>(std::min<FT_Pos>((face->size->metrics.ascender + 32) >> 6, request.size));
    else
        style.ascent = request.size * kFallbackAscentEighths / 8;

    const int fallbackCount = library.FallbackCount();
    record->fallbacks_.resize(static_cast<size_t>(fallbackCount));
    record->fallbackFailed_.assign(static_cast<size_t>(fallbackCount), false);
    return record;
}

FT_Face FontRecord::FaceFor(char32_t cp, unsigned& glyphIndex, bool& fallback) {
    FT_Face face = primary_->Activate();
    fallback = false;
    glyphIndex = primary_->CharIndex(cp);
    if (glyphIndex != 0 || IsControl(cp)) return face;
    for (size_t i = 0; i < fallbacks_.size(); ++i) {
        if (fallbackFailed_[i] || !library_->FallbackHasChar(static_cast<int>(i), cp)) continue;
        if (!fallbacks_[i]) {
            fallbacks_[i] = SizedFace::Make(library_->OpenFace(library_->Fallback(static_cast<int>(i))), request_.size);
            if (!fallbacks_[i]) {
                fallbackFailed_[i] = true;
                continue;
            }
        }
        FT_Face fallbackFace = fallbacks_[i]->Activate();
        const unsigned index = fallbacks_[i]->CharIndex(cp);
        if (index != 0) {
            glyphIndex = index;
            fallback = true;
            return fallbackFace;
        }
    }
    return primary_->Activate();  // the face's own "missing character" glyph
}

Glyph& FontRecord::GlyphFor(char32_t cp) {
    if (Glyph* glyph = cache_.Find(cp)) return *glyph;
    // Control characters (line feeds and the like) draw nothing and take no room.
    if (IsControl(cp)) return cache_.Insert(cp, Glyph{});
    unsigned index = 0;
    bool fallback = false;
    FT_Face face = FaceFor(cp, index, fallback);
    GlyphStyle style = style_;
    // A fallback face is a regular one: it is emboldened whenever the request is bold.
    if (fallback) style.embolden = request_.thickness >= kBoldThickness;
    return cache_.Insert(cp, RasterizeGlyph(face, index, style));
}

int64_t FontRecord::Width(std::string_view text) {
    int64_t width = 0;
    for (size_t pos = 0; pos < text.size();) width += GlyphFor(DecodeUtf8(text, pos)).advance;
    return width;
}

}  // namespace platform::fonts
