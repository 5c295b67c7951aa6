// Bounds on the bitmap fonts a game ships (PCF, BDF, Windows FNT, bitmap-only TrueType), checked
// before fontconfig or our drawing reads them.
//
// A bitmap glyph costs what its box declares, whether or not the file holds its rows: FreeType
// allocates and clears the whole box each time it loads the glyph (a PCF glyph may declare
// 65535 x 65534 pixels, 537 MB, in a file of a few hundred bytes), and a BDF glyph's box while it
// opens the file. fontconfig loads the glyph of every character a face maps (until it has seen
// three advances), and a PCF may map 65536 characters to one glyph. Real bitmap fonts are far
// below the bounds: the X fonts of Debian (xfonts-base, fonts-terminus) have glyphs of at most
// 21 x 65 pixels and at most 2 MB of glyphs over all their characters.
#pragma once

#include <ft2build.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include FT_FREETYPE_H

namespace platform::fonts {

// The most bytes one bitmap glyph may take, at any strike: FreeType's own bound on a BDF glyph.
// The largest glyph of Debian's X fonts takes 260 bytes (21 x 65 pixels, rows padded to 4 bytes).
constexpr size_t kMaxBitmapGlyphBytes = size_t{64} << 10;
// The most bytes the glyphs of all the characters of a bitmap face may take together, each
// character counting its glyph: what fontconfig may load while it reads the face once. The X
// fonts of Debian take at most 2 MB (27,990 characters of 18 x 18 pixels); GNU Unifont's 65,536
// characters of up to 16 x 16 pixels would take 2 to 4 MB.
constexpr size_t kMaxBitmapFaceBytes = size_t{64} << 20;
// The most glyph metrics the check of a bitmap face reads, over every glyph and every character
// of each of its strikes, at some 20 to 150 ns each: a PCF file needs at most 131,072 (65,536
// glyphs and as many characters); a face that needs more is no real font.
constexpr uint64_t kMaxBitmapMetricReads = uint64_t{1} << 20;
// The most bytes a gzip-wrapped font file (an X font, ".pcf.gz") may unpack to: the X fonts of
// Debian unpack to 3 MB at most (18 x 18 pixels, 27,990 characters).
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
// face when, at each of its strikes, each glyph takes at most kMaxBitmapGlyphBytes and the glyphs
// of the characters of its Unicode map (else its symbol map) at most kMaxBitmapFaceBytes, and
// telling so takes at most kMaxBitmapMetricReads. Reads the glyphs' metrics only, never their
// bitmaps. Leaves the face at its first strike.
bool BitmapGlyphsWithinBounds(FT_Face face);

}  // namespace platform::fonts
