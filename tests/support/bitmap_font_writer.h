// Writes bitmap fonts whose glyphs declare boxes of any size, whether or not the file holds their
// rows: a PCF file (the X binary format) that maps any characters of the Basic Multilingual Plane,
// many of them to one glyph if need be, optionally gzip-wrapped as X fonts are shipped, and a BDF
// file (the X text format) of many boxed glyphs. The font tests, the font fuzz target's seeds and
// the font benchmark use them: damaged files that declare huge glyphs, and a real-sized terminal
// font (an 8 x 16 cell, a few hundred characters with real rows) that must keep drawing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct PcfGlyph {
    int width = 0, height = 0;      // the declared box in pixels (each at most 32767)
    int advance = 0;                // pixels
    int left = 0;                   // the box's left edge right of the pen (left of it when negative)
    int descent = 0;                // rows of the box below the baseline (above it when negative)
    bool stored = true;             // false: the file declares the box but holds none of its rows
    std::vector<std::string> rows;  // stored rows, top first, '#' ink; none: blank rows of the box
};

struct PcfCharacter {
    char32_t character = 0;  // U+0000..U+FFFF
    uint16_t glyph = 0;      // index into PcfFont::glyphs
};

struct PcfFont {
    std::string family = "Fixture Boxed";
    int ascent = 14, descent = 2;  // the cell in pixels; their sum is the pixel size
    std::vector<PcfGlyph> glyphs;
    std::vector<PcfCharacter> characters;  // the Unicode map
    size_t tableGap = 0;                   // zero bytes between the table of contents and the first table
};

// A row of a glyph ('#' ink, any other character blank) as bitmap fonts store it: pixels most
// significant bit first, in whole bytes.
std::vector<uint8_t> BitmapRowBytes(std::string_view row);

// A PCF file of the font: Unicode encoded (CHARSET_REGISTRY ISO10646), rows padded to bytes. The
// accelerators give the cell and the bounds of an ordinary glyph, whatever the glyphs declare.
// The one PCF writer of the tests: MakePcfFile (font_file_writer.h) writes its fonts through it.
std::vector<uint8_t> MakeBoxedPcfFile(const PcfFont& font);

// A font of one glyph of width x height pixels that the file declares but does not hold, mapped
// from the first `characters` characters (U+0000 up, at most 65536), as a damaged file gives it.
// With `stored`, the file holds the glyph's blank rows (width / 8 x height bytes).
PcfFont OversizedGlyphFont(int width, int height, int characters, bool stored = false);

// A terminal font of an 8 x 16 cell (12 rows above the baseline): U+0020..U+017E (Latin) and the
// box-drawing signs U+2500..U+257F, 479 characters, each a glyph of its own whose rows are drawn
// from its code point (a frame around the code point's bits), so that every character's ink
// differs.
PcfFont TerminalFont();

// `bytes` in a gzip wrapper, as X fonts are shipped (".pcf.gz"), deflated by Deflate
// (deflate_writer.h): a run of 16 MiB of one byte packs to some 16 KB.
std::vector<uint8_t> GzipWrap(const std::vector<uint8_t>& bytes);
// `bytes` in an LZW wrapper (compress, ".Z"), each byte a 9-bit code of its own.
std::vector<uint8_t> LzwWrap(const std::vector<uint8_t>& bytes);

// A BDF file of `glyphs` glyphs, U+0000 up, each of width x height pixels declared by its BBX and
// followed by a BITMAP line but no rows; a greyscale one (BDF 2.2) at 2, 4 or 8 bits per pixel.
std::vector<uint8_t> MakeBoxedBdfFile(int glyphs, int width, int height, int bitsPerPixel = 1);

}  // namespace testsupport
