// Glyph bitmaps: rasterising one character of a FreeType face into coverage (with the edge of
// edged fonts), the per-font cache that keeps them, and the UTF-8 decoding of drawn text.
//
// A glyph's geometry is relative to the top-left corner of its character cell. An edged glyph
// keeps its body `edge` pixels in from that corner and its edge all around the body, so its
// box is 2 x edge pixels wider and taller than the plain glyph's and starts where the plain one
// starts; it advances 2 x edge further, except a blank glyph (a space), which has no edge.
#pragma once

#include <ft2build.h>

#include <cstdint>
#include <list>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>
#include FT_FREETYPE_H

namespace platform::fonts {

// Bytes per row that a bitmap of its width needs in its pixel mode; 0 for a mode we cannot read.
int64_t MinimumPitch(const FT_Bitmap& bitmap);

// How the glyphs of one font are made.
struct GlyphStyle {
    int edge = 0;            // edge width in pixels; 0: no edge
    bool antialias = false;  // 256 coverage levels; else one bit per pixel
    bool embolden = false;   // drawn heavier than the face
    bool italic = false;     // slanted when the face is not italic
    int ascent = 0;          // pixels from the cell top to the baseline
};

// A glyph's pixels composed in one pair of colours.
struct ComposedGlyph {
    std::vector<uint32_t> pixels;  // premultiplied ARGB, width x height
    uint32_t colour = 0, edgeColour = 0;
    bool valid = false;
};

struct Glyph {
    int advance = 0;            // pen advance in pixels, edge included
    int x = 0, y = 0;           // top-left of the box relative to the cell's top-left
    int width = 0, height = 0;  // the box, edge included
    std::vector<uint8_t> body;  // coverage 0..255, width x height
    std::vector<uint8_t> edge;  // edge coverage (covering the body too); empty without an edge
    // The pixels in the two colour pairs drawn last, so that text drawn with a shadow (each
    // glyph twice, in two colours) composes nothing from the second frame on.
    ComposedGlyph composed[2];
    int newestComposed = 0;

    // Memory held, counting the composed pixels the glyph holds once drawn in two colour pairs.
    size_t Bytes() const { return body.size() * 9 + edge.size() + sizeof(Glyph); }
};

// Rasterises glyph `glyphIndex` of a face already set to its pixel size; an empty glyph with
// the advance only when the face cannot draw it.
Glyph RasterizeGlyph(FT_Face face, unsigned glyphIndex, const GlyphStyle& style);

// The premultiplied pixels of a glyph in a text colour and an edge colour (0xRRGGBB each): the
// body over the edge. Drawing pixels is several times faster than blending coverage in a colour,
// so every drawn glyph keeps them for the two colour pairs last asked.
const std::vector<uint32_t>& ComposedPixels(Glyph& glyph, uint32_t colour, uint32_t edgeColour);

// The glyphs of one font, least recently used dropped first beyond a count or a byte total.
class GlyphCache {
public:
    GlyphCache(int maxGlyphs, size_t maxBytes) : maxGlyphs_(maxGlyphs), maxBytes_(maxBytes) {}
    // The glyph of a character, or null when it is not cached.
    Glyph* Find(char32_t cp);
    // Stores a glyph (replacing any of that character) and returns it; it stays valid until the
    // next Insert.
    Glyph& Insert(char32_t cp, Glyph glyph);
    int Count() const { return static_cast<int>(entries_.size()); }
    // Times a glyph had to be rasterised (the cache missed), for tests and benchmarks.
    int64_t Misses() const { return misses_; }

private:
    struct Entry {
        char32_t cp;
        Glyph glyph;
    };
    int maxGlyphs_;
    size_t maxBytes_;
    size_t bytes_ = 0;
    int64_t misses_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<char32_t, std::list<Entry>::iterator> index_;
};

// The byte length of the UTF-8 character at text[pos]: 2 to 4 for a valid multi-byte
// sequence, else 1; 0 at or past the end.
int Utf8Length(std::string_view text, size_t pos);
// Decodes the character at text[pos] and moves pos past it; an invalid byte gives U+FFFD and
// moves one byte.
char32_t DecodeUtf8(std::string_view text, size_t& pos);

}  // namespace platform::fonts
