// Writes small TrueType font files table by table from the format's layout: a family name and a
// few glyphs of straight and curved outlines, mapped from their characters. The font tests and
// the font fuzz target's seeds use them; a test that needs a damaged file patches the bytes of
// one of these (FindFontTable gives where each table lies).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace testsupport
