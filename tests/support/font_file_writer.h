// Writes small font files of every format FreeType opens for a game, from each format's layout: a
// family name and a few glyphs mapped from their characters. Outline fonts (TrueType, OpenType
// with CFF outlines, a TrueType collection) draw straight and curved outlines; bitmap fonts (BDF,
// PCF, Windows FNT) draw one-bit glyphs of one pixel size. The font tests and the font fuzz
// target's seeds use them; a test that needs a damaged file patches the bytes of one of these
// (FindFontTable gives where each table of an outline font lies).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pixel_buffer.h"

namespace testsupport {

// A point of an outline in font units; off-curve points are quadratic control points.
struct FontPoint {
    int16_t x = 0, y = 0;
    bool onCurve = true;
};

struct FontGlyph {
    char32_t character = 0;                        // 0: the missing-character glyph, which must come first
    uint16_t advance = 0;                          // font units
    std::vector<std::vector<FontPoint>> contours;  // closed contours; none: a blank glyph
};

struct FontFileOptions {
    std::string family = "Fixture Sans";  // name ids 1 and 16, Macintosh and Windows records
    uint16_t unitsPerEm = 1000;
    int16_t ascender = 800, descender = -200;  // the hhea and OS/2 line metrics
    uint16_t weight = 400;                     // the OS/2 weight class
    std::vector<FontGlyph> glyphs;             // empty: SampleFontGlyphs()
};

// The missing-character glyph, a blank, "A", "g" (below the baseline), "o" (curves) and "漢" (a
// full-width ring), in a 1000-unit em.
std::vector<FontGlyph> SampleFontGlyphs();

// A TrueType file (glyf outlines; tables OS/2, cmap, glyf, head, hhea, hmtx, loca, maxp, name,
// post) with correct check sums. Characters above U+FFFF are not mapped.
std::vector<uint8_t> MakeFontFile(const FontFileOptions& options = {});

// Where a table of a file lies: its offset and length from the table directory; nullopt when the
// file has no table of that tag ("head", "hmtx", ...).
struct FontTableSpan {
    size_t offset = 0, length = 0;
};
std::optional<FontTableSpan> FindFontTable(const std::vector<uint8_t>& font, const std::string& tag);

// MakeFontFile's font damaged as a bad conversion leaves one: its outlines drawn in a 1000-unit em
// under an em square (head's unitsPerEm) of 19 units, and every advance (hmtx) 65520 units. At 16
// pixels its glyphs come out some 840 pixels tall and its advances over 55000 pixels wide.
std::vector<uint8_t> MakeDamagedFontFile();

// The same font with CFF outlines (an OpenType file, "OTTO", with a CFF table in place of glyf
// and loca); quadratic curves become cubic ones.
std::vector<uint8_t> MakeCffFontFile(const FontFileOptions& options = {});

// A TrueType collection ("ttcf") of the fonts, in order, each face a MakeFontFile font.
std::vector<uint8_t> MakeFontCollection(const std::vector<FontFileOptions>& faces);

// --- Bitmap fonts -------------------------------------------------------------------------------

struct BitmapFontGlyph {
    char32_t character = 0;
    int advance = 0;                // pixels
    int left = 0, bottom = 0;       // the bitmap's corner from the pen on the baseline, y up
    std::vector<std::string> rows;  // top row first, '#' ink, any other character blank; all as wide
};

struct BitmapFontOptions {
    std::string family = "Fixture Bitmap";
    int ascent = 7, descent = 1;          // pixels; their sum is the pixel size
    std::vector<BitmapFontGlyph> glyphs;  // empty: SampleBitmapGlyphs()
};

// A blank, "A", "g" (below the baseline), "o" and "漢" in an 8-pixel cell (7 above the baseline).
std::vector<BitmapFontGlyph> SampleBitmapGlyphs();

// A BDF file (the X text format), Unicode encoded (CHARSET_REGISTRY ISO10646).
std::vector<uint8_t> MakeBdfFile(const BitmapFontOptions& options = {});
// A PCF file (the X binary format), Unicode encoded, written by MakeBoxedPcfFile
// (bitmap_font_writer.h); characters above U+00FF are left out, which keeps its encoding table
// small.
std::vector<uint8_t> MakePcfFile(const BitmapFontOptions& options = {});
// A Windows FNT file (version 3, a bare .fnt resource) of the ANSI character set (code page
// 1252). A glyph's character is its byte, 0x20..0xFF only: up to 0x7F and from 0xA0 that is the
// Unicode character too, but 0x80..0x9F are the code page's bytes (0x80 the euro sign, 0x92 the
// right single quotation mark), not C1 controls. Each glyph is as wide as its advance and placed
// at the left of its cell.
std::vector<uint8_t> MakeFntFile(const BitmapFontOptions& options = {});

// A BDF file whose only glyph, "A" (BBX 4 x 8), has no BITMAP rows at all: FreeType gives that
// glyph a 4 x 8 bitmap with no buffer and a pitch of 0. It has no character set either, so that
// every character draws that glyph.
std::vector<uint8_t> MakeBdfFileWithoutBitmap(const std::string& family = "i");

// --- Colour bitmap fonts -----------------------------------------------------------------------

struct ColourBitmapGlyph {
    char32_t character = 0;            // U+0001..U+FFFE
    std::vector<char32_t> alsoMapped;  // further characters drawn with this glyph
    platform::PixelBuffer pixels;      // 0xAARRGGBB, straight alpha; at most 255 x 255, as the format holds
    int left = 0, top = 0;             // the bitmap's top-left corner from the pen on the baseline, y up
    int advance = 0;                   // pixels
};

struct ColourBitmapFontOptions {
    std::string family = "Fixture Colour";
    int ppem = 109;                         // the strike's pixels per em, also the units per em
    int ascent = 101, descent = 27;         // pixels
    std::vector<ColourBitmapGlyph> glyphs;  // after the missing-character glyph, which has no bitmap
};

// A bitmap-only TrueType of colour glyphs as colour emoji fonts are made: no outlines, one strike
// of PNG glyphs (CBLC and CBDT tables, image format 17), and the tables cmap, head, hhea, hmtx,
// maxp, name, OS/2 and post.
std::vector<uint8_t> MakeColourBitmapFontFile(const ColourBitmapFontOptions& options);

}  // namespace testsupport
