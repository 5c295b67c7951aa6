// Bounds on the bitmap fonts a game ships (PCF, BDF, Windows FNT, bitmap-only TrueType), checked
// before fontconfig or our drawing reads them.
//
// A bitmap glyph costs what its box declares, whether or not the file holds its rows: FreeType
// allocates and clears the whole box each time it loads the glyph (a PCF glyph may declare
// 65535 x 65534 pixels, 537 MB, in a file of a few hundred bytes), and a BDF glyph's box while it
// opens the file. fontconfig loads the glyph of every character a face maps (until it has seen
// three advances), and a PCF may map 65536 characters to one glyph. Real bitmap fonts are far
// below the bounds: the 475 bitmap faces Debian ships (the X fonts, Terminus, GNU Unifont, the
// Misaki fonts, ...) have glyphs of at most 48 x 48 pixels (384 bytes) and at most 4.1 MB of
// glyphs over all their characters. Colour glyphs (BGRA, from PNG images in the font: the CBDT
// and sbix tables of emoji fonts) take four bytes a pixel and have bounds of their own: FreeType
// decodes the image each time it loads the glyph.
#pragma once

#include <ft2build.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include FT_FREETYPE_H

namespace platform::fonts {

// The most bytes one bitmap glyph of 1 to 8 bits a pixel may take, at any strike: FreeType's own
// bound on a BDF glyph.
constexpr size_t kMaxBitmapGlyphBytes = size_t{64} << 10;
// The most bytes one colour glyph may take, at any strike: a glyph of 724 x 724 pixels, room for
// one of the largest size a font is asked at (512 pixels) as colour emoji are drawn, 1.25 ems
// wide and 1.17 tall. Debian's Noto Color Emoji has glyphs of 136 x 128 pixels at 109 pixels,
// 69,632 bytes; the CBDT table holds none wider or taller than 255 pixels.
constexpr size_t kMaxColourGlyphBytes = size_t{2} << 20;
// The most bytes the glyphs of all the characters of a bitmap face may take together, each
// character counting its glyph: what fontconfig may load while it reads the face once (it loads
// the glyph of each character of a face without advances of its own, PCF, BDF and FNT; from
// those that have them it reads the advances).
constexpr size_t kMaxBitmapFaceBytes = size_t{64} << 20;
// The same for the colour glyphs of a face, which fontconfig would decode each time it loaded
// one: Debian's Noto Color Emoji takes 100.7 MB (1,487 characters), decoded in some 0.2 s.
constexpr size_t kMaxColourFaceBytes = size_t{256} << 20;
// The most glyph metrics the check of a bitmap face reads, over every glyph and every character
// of each of its strikes, at some 20 to 150 ns each: a PCF file needs at most 131,072 (65,536
// glyphs and as many characters); a face that needs more is no real font.
constexpr uint64_t kMaxBitmapMetricReads = uint64_t{1} << 20;
// The most bytes a gzip-wrapped font file (an X font, ".pcf.gz") may unpack to: the X fonts of
// Debian unpack to 5.7 MB at most (GNU Unifont's, 63,486 characters of up to 16 x 16 pixels).
constexpr size_t kMaxUnpackedFontBytes = size_t{16} << 20;

// The bytes FreeType should read for a font file. A gzip-wrapped PCF file comes back unpacked:
// FreeType would unpack it while it reads, again from the start each time it reads backwards, so
// that a glyph behind a long run of packed zeros would take seconds at each load. Null when the
// file is to be passed over: a wrapper that does not hold a PCF file within
// kMaxUnpackedFontBytes, or one FreeType would unpack while it reads (LZW, ".Z"). Any other file
// comes back as it is.
std::shared_ptr<const std::vector<uint8_t>> UnwrapFontFile(std::shared_ptr<const std::vector<uint8_t>> bytes);

// Whether FreeType may open a font file as far as BDF goes: the bitmaps of every glyph its BDF
// text declares (each BBX box at the font's bits per pixel) stay within kMaxBitmapGlyphBytes each
// and kMaxBitmapFaceBytes in all. FreeType takes each of them into memory while it opens the file,
// before anything else could look. A file that is no BDF file passes.
bool BdfGlyphsWithinBounds(const std::vector<uint8_t>& bytes);

// Whether a face may be handed to fontconfig and drawn: a scalable face always; a bitmap-only
// face when, at each of its strikes, each glyph takes at most kMaxBitmapGlyphBytes (a colour one
// kMaxColourGlyphBytes) and the glyphs of the characters of its Unicode map (else its symbol map)
// at most kMaxBitmapFaceBytes (the colour ones kMaxColourFaceBytes), and telling so takes at
// most kMaxBitmapMetricReads. Reads the glyphs' metrics only, never their bitmaps. Leaves the
// face at its first strike.
bool BitmapGlyphsWithinBounds(FT_Face face);

}  // namespace platform::fonts
