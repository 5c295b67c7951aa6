#include "platform/font_glyphs.h"

#include <freetype/ftbitmap.h>
#include <freetype/ftoutln.h>
#include <freetype/ftsynth.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/blend.h"

namespace platform::fonts {
namespace {

// Bounds on what one glyph may take, so that a damaged or hostile font file cannot make us
// allocate without limit. A glyph reaches at most kMaxGlyphReachEms ems (of the size its face is
// set to) from the corner of its cell, and advances at most as far: the glyphs of real faces
// reach three and a half ems at most (the big operators of a mathematical face), while a damaged
// face (an em square of a few units under outlines drawn for a thousand, huge advances) would
// make glyphs and strings of thousands of pixels at size 16. Whatever the size, no side is above
// 2048 pixels and no advance above 4096. A glyph beyond draws nothing; an advance beyond stops at
// the bound.
constexpr int kMaxGlyphReachEms = 8;
constexpr int kMaxGlyphSide = 2048;
constexpr int kMaxAdvance = 4096;
constexpr char32_t kReplacementCharacter = 0xFFFD;
// Bytes beyond what its width needs that a bitmap's row may take: FreeType's drivers pad rows to
// at most 8 bytes (PCF files), its conversions to 4.
constexpr int64_t kMaxRowPadding = 64;

// Whether a box (pixels from the top-left corner of its cell) lies within `reach` of that corner.
bool WithinReach(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t reach) {
    return left >= -reach && top >= -reach && right <= reach && bottom <= reach;
}

// The offsets within an edge of width e: a disc of radius e, squared distance up to e^2 + e,
// which gives a full 3 x 3 square for e = 1 and rounder shapes beyond.
std::vector<std::pair<int, int>> EdgeKernel(int e) {
    std::vector<std::pair<int, int>> kernel;
    for (int dy = -e; dy <= e; ++dy)
        for (int dx = -e; dx <= e; ++dx)
            if (dx * dx + dy * dy <= e * e + e) kernel.emplace_back(dx, dy);
    return kernel;
}

// Whether a bitmap can be read as it says: a buffer, a pixel mode we know, a size within bounds
// and rows as long as its width needs. FreeType does not tell how many bytes the buffer holds:
// its drivers allocate rows x pitch, so a pitch that the width does not fit (or a bitmap with no
// buffer, which a bitmap font gives for a glyph whose rows its file leaves out) would have us
// read beyond it; an absurd pitch is a damaged font's.
bool ReadableBitmap(const FT_Bitmap& bitmap) {
    if (!bitmap.buffer || bitmap.width < 1 || bitmap.rows < 1) return false;
    if (bitmap.width > static_cast<unsigned>(kMaxGlyphSide) || bitmap.rows > static_cast<unsigned>(kMaxGlyphSide))
        return false;
    const int64_t minimum = MinimumPitch(bitmap), pitch = std::abs(int64_t{bitmap.pitch});
    return minimum > 0 && pitch >= minimum && pitch <= minimum + kMaxRowPadding;
}

// Copies a readable FreeType bitmap (ReadableBitmap) into 0..255 coverage rows (width x rows,
// packed).
bool CopyCoverage(FT_Library library, const FT_Bitmap& source, bool antialias, std::vector<uint8_t>& out) {
    const int width = static_cast<int>(source.width), rows = static_cast<int>(source.rows);
    out.assign(static_cast<size_t>(width) * rows, 0);
    const FT_Bitmap* bitmap = &source;
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    int levels = 256;
    if (source.pixel_mode == FT_PIXEL_MODE_GRAY) {
        levels = std::max<int>(source.num_grays, 2);
    } else if (source.pixel_mode != FT_PIXEL_MODE_MONO) {
        // Two- and four-bit grey, or colour: FreeType turns any of them into one byte per pixel.
        if (FT_Bitmap_Convert(library, &source, &converted, 1)) return false;
        bitmap = &converted;
        levels = std::max<int>(converted.num_grays, 2);
    }
    const int pitch = std::abs(bitmap->pitch);
    for (int y = 0; y < rows; ++y) {
        // A negative pitch means the rows are stored bottom-up.
        const int row = bitmap->pitch < 0 ? rows - 1 - y : y;
        const uint8_t* in = bitmap->buffer + static_cast<size_t>(row) * pitch;
        uint8_t* dst = out.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            int value;
            if (bitmap->pixel_mode == FT_PIXEL_MODE_MONO)
                value = ((in[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
            else
                value = levels == 256 ? in[x] : std::min(255, in[x] * 255 / (levels - 1));
            // One-bit fonts keep one bit even where a face brings grey bitmaps of its own.
            dst[x] = static_cast<uint8_t>(antialias ? value : (value >= 128 ? 255 : 0));
        }
    }
    FT_Bitmap_Done(library, &converted);
    return true;
}

}  // namespace

int64_t MinimumPitch(const FT_Bitmap& bitmap) {
    const int64_t width = bitmap.width;
    switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_MONO:
            return (width + 7) / 8;
        case FT_PIXEL_MODE_GRAY2:
            return (width + 3) / 4;
        case FT_PIXEL_MODE_GRAY4:
            return (width + 1) / 2;
        case FT_PIXEL_MODE_GRAY:
        case FT_PIXEL_MODE_LCD:
        case FT_PIXEL_MODE_LCD_V:
            return width;
        case FT_PIXEL_MODE_BGRA:
            return width * 4;
        default:
            return 0;
    }
}

Glyph RasterizeGlyph(FT_Face face, unsigned glyphIndex, const GlyphStyle& style) {
    Glyph glyph;
    // Smoothed glyphs come from outlines even where a face carries bitmaps for small sizes (a
    // bitmap-only face still loads on the second try); one-bit glyphs take those bitmaps, which
    // is what they were drawn for.
    const FT_Int32 flags = style.antialias ? FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP : FT_LOAD_TARGET_MONO;
    if (FT_Load_Glyph(face, glyphIndex, flags) &&
        (!style.antialias || FT_Load_Glyph(face, glyphIndex, FT_LOAD_TARGET_LIGHT)))
        return glyph;
    FT_GlyphSlot slot = face->glyph;
    // A bitmap glyph is checked before anything reads it: emboldening copies its rows. One that
    // cannot be read draws as a blank that takes its advance.
    const bool unreadable = slot->format == FT_GLYPH_FORMAT_BITMAP && !ReadableBitmap(slot->bitmap);
    if (style.italic && slot->format == FT_GLYPH_FORMAT_OUTLINE && !(face->style_flags & FT_STYLE_FLAG_ITALIC))
        FT_GlyphSlot_Oblique(slot);
    if (style.embolden && !unreadable) FT_GlyphSlot_Embolden(slot);
    // The em in pixels: the size asked for, or the strike's of a bitmap-only face.
    const FT_Size_Metrics* metrics = face->size ? &face->size->metrics : nullptr;
    const int em = metrics ? std::max({int{metrics->x_ppem}, int{metrics->y_ppem}, 1}) : 1;
    const int64_t reach = int64_t{kMaxGlyphReachEms} * em;
    const FT_Pos maxAdvance = std::min<int64_t>(kMaxAdvance, reach);
    const int advance = static_cast<int>(std::clamp<FT_Pos>((slot->advance.x + 32) >> 6, -maxAdvance, maxAdvance));
    glyph.advance = advance;
    if (unreadable) return glyph;
    // An outline beyond reach is not rendered at all: FreeType would allocate its whole bitmap.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;  // 26.6 pixels from the pen on the baseline, y up
        FT_Outline_Get_CBox(&slot->outline, &box);
        if (!WithinReach(box.xMin >> 6, style.ascent - ((box.yMax + 63) >> 6), (box.xMax + 63) >> 6,
                         style.ascent - (box.yMin >> 6), reach))
            return glyph;
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, style.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO))
        return glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (!ReadableBitmap(bitmap)) return glyph;
    const int width = static_cast<int>(bitmap.width), height = static_cast<int>(bitmap.rows);
    const int64_t boxLeft = slot->bitmap_left, boxTop = int64_t{style.ascent} - slot->bitmap_top;
    if (!WithinReach(boxLeft, boxTop, boxLeft + width, boxTop + height, reach)) return glyph;
    std::vector<uint8_t> coverage;
    if (!CopyCoverage(slot->library, bitmap, style.antialias, coverage)) return glyph;
    if (std::all_of(coverage.begin(), coverage.end(), [](uint8_t c) { return c == 0; })) return glyph;

    const int e = std::max(style.edge, 0);
    glyph.advance = advance + 2 * e;
    glyph.x = slot->bitmap_left;
    glyph.y = style.ascent - slot->bitmap_top;
    glyph.width = width + 2 * e;
    glyph.height = height + 2 * e;
    if (e == 0) {
        glyph.body = std::move(coverage);
        return glyph;
    }
    glyph.body.assign(static_cast<size_t>(glyph.width) * glyph.height, 0);
    glyph.edge.assign(glyph.body.size(), 0);
    const std::vector<std::pair<int, int>> kernel = EdgeKernel(e);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t v = coverage[static_cast<size_t>(y) * width + x];
            if (!v) continue;
            const int bx = x + e, by = y + e;
            glyph.body[static_cast<size_t>(by) * glyph.width + bx] = v;
            // The edge is the body widened by e pixels: each body pixel spreads its coverage.
            for (const auto& [dx, dy] : kernel) {
                uint8_t& d = glyph.edge[static_cast<size_t>(by + dy) * glyph.width + (bx + dx)];
                d = std::max(d, v);
            }
        }
    return glyph;
}

const std::vector<uint32_t>& ComposedPixels(Glyph& glyph, uint32_t colour, uint32_t edgeColour) {
    colour |= 0xFF000000u;
    edgeColour = glyph.edge.empty() ? 0 : edgeColour | 0xFF000000u;  // no edge, no edge colour
    for (int i : {glyph.newestComposed, 1 - glyph.newestComposed}) {
        const ComposedGlyph& c = glyph.composed[i];
        if (c.valid && c.colour == colour && c.edgeColour == edgeColour) {
            glyph.newestComposed = i;
            return c.pixels;
        }
    }
    glyph.newestComposed = 1 - glyph.newestComposed;
    ComposedGlyph& c = glyph.composed[glyph.newestComposed];
    c.pixels.resize(glyph.body.size());
    if (glyph.edge.empty()) {
        for (size_t i = 0; i < glyph.body.size(); ++i) c.pixels[i] = blend::Mul4(colour, glyph.body[i]);
    } else {
        for (size_t i = 0; i < glyph.body.size(); ++i) {
            const uint32_t b = glyph.body[i], e = glyph.edge[i];
            // The body over the edge: the edge shows where the body leaves it uncovered. The sum
            // stays within 255 per channel since b + e (255 - b) / 255 <= 255.
            c.pixels[i] = blend::Mul4(colour, b) + blend::Mul4(edgeColour, blend::Mul255(e, 255 - b));
        }
    }
    c.colour = colour;
    c.edgeColour = edgeColour;
    c.valid = true;
    return c.pixels;
}

Glyph* GlyphCache::Find(char32_t cp) {
    auto it = index_.find(cp);
    if (it == index_.end()) return nullptr;
    if (it->second != entries_.begin()) entries_.splice(entries_.begin(), entries_, it->second);
    return &entries_.front().glyph;
}

Glyph& GlyphCache::Insert(char32_t cp, Glyph glyph) {
    ++misses_;
    if (auto it = index_.find(cp); it != index_.end()) {
        bytes_ -= it->second->glyph.Bytes();
        entries_.erase(it->second);
        index_.erase(it);
    }
    bytes_ += glyph.Bytes();
    entries_.push_front(Entry{cp, std::move(glyph)});
    index_[cp] = entries_.begin();
    // Drop the least recently used glyphs, but never the one just stored.
    while (entries_.size() > 1 && (static_cast<int>(entries_.size()) > maxGlyphs_ || bytes_ > maxBytes_)) {
        bytes_ -= entries_.back().glyph.Bytes();
        index_.erase(entries_.back().cp);
        entries_.pop_back();
    }
    return entries_.front().glyph;
}

int Utf8Length(std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    const auto at = [&](size_t k) { return k < text.size() ? static_cast<uint8_t>(text[k]) : 0; };
    const uint8_t lead = at(pos);
    int length;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 1;
    }
    if (pos + static_cast<size_t>(length) > text.size()) return 1;
    if (at(pos + 1) < low || at(pos + 1) > high) return 1;
    for (int k = 2; k < length; ++k)
        if ((at(pos + static_cast<size_t>(k)) & 0xC0) != 0x80) return 1;
    return length;
}

char32_t DecodeUtf8(std::string_view text, size_t& pos) {
    const int length = Utf8Length(text, pos);
    if (length == 0) return 0;
    const uint8_t lead = static_cast<uint8_t>(text[pos]);
    if (length == 1) {
        ++pos;
        return lead < 0x80 ? lead : kReplacementCharacter;
    }
    char32_t cp = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<uint8_t>(text[pos + static_cast<size_t>(k)]) & 0x3F);
    pos += static_cast<size_t>(length);
    return cp;
}

}  // namespace platform::fonts
