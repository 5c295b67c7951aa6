// Fonts and text drawing: font handles made by family name, pixel size, thickness, type,
// character set and edge size; string widths; strings drawn into the current draw target with
// the current draw state (blend mode and parameter, brightness, sampling for scaled and rotated
// text, mask use); the default font that the plain string calls draw with; the fonts a game ships.
//
// Text is UTF-8; a byte that does not start a valid character draws as U+FFFD. A character the
// font lacks is drawn from a Japanese-capable font installed on the system, or else from the
// best Korean or Chinese one.
//
// Geometry. A font of size n has character cells n pixels tall (the em square): a string drawn
// at (x, y) has its cells' top-left corner at (x, y) and its baseline at y + ascent, the ascent
// being the face's ascender share of n. Strokes may reach a little outside the cell (accents,
// descenders of some faces). An edged font draws each glyph's body `edgeSize` pixels in from
// the cell corner and the edge around it, so its cells are 2 x edgeSize wider and taller; a
// blank character (a space) takes no edge room. Widths and advances are whole pixels. A glyph
// that would reach more than eight ems from its cell (a damaged face) draws nothing, and no
// advance goes further.
//
// Handles are ints: never 0 or -1 when valid, -1 for a failed request; a delete of a stale or
// already deleted handle does nothing. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "platform/pixel_buffer.h"

namespace platform {

// Font types by the numbers the game code uses. Bit 0 adds an edge; any of the bits 0x32 makes
// the glyphs smoothed (256 coverage levels) instead of one bit per pixel. The smoothing grades
// (0x02, 0x12, 0x22, 0x32) all draw the same here.
constexpr int kFontTypeNormal = 0x00;
constexpr int kFontTypeEdge = 0x01;
constexpr int kFontTypeAntialiasing = 0x02;
constexpr int kFontTypeAntialiasingEdge = 0x03;
constexpr int kFontTypeAntialiasing8x8 = 0x22;
constexpr int kFontTypeAntialiasingEdge8x8 = 0x23;

// The character set that game code passes with UTF-8 text. Every character set draws UTF-8 text
// here; the value is kept with the font only.
constexpr int kFontCharSetUtf8 = 7;

// Limits and defaults of a request. Sizes are pixels; sizes above kMaxFontSize are refused, as
// a glyph cache of such fonts would take hundreds of megabytes.
constexpr int kMaxFontSize = 512;
constexpr int kDefaultFontSize = 16;
constexpr int kDefaultFontThickness = 5;  // the Windows weight / 100; 7 or more draws bold
constexpr int kMaxFontThickness = 10;
constexpr int kDefaultEdgeSize = 1;
constexpr int kMaxEdgeSize = 16;
// Glyphs each font keeps (SetFontCacheCharCount); the least recently drawn go first beyond it.
constexpr int kDefaultFontCacheChars = 256;
constexpr int kMinFontCacheChars = 16;
constexpr int kMaxFontCacheChars = 8192;

// What a font handle was made from and how it resolved.
struct FontInfo {
    std::string family;          // the family name asked for
    std::string resolvedFamily;  // the family of the face that draws it
    int size = 0;
    int thickness = 0;
    int type = 0;
    int charSet = 0;
    int edgeSize = 0;  // 0 for a type without an edge
    bool italic = false;
    int ascent = 0;      // cell top to baseline, pixels (edge not included)
    int cellHeight = 0;  // size + 2 x edgeSize
};

// ---------------------------------------------------------------------------------------------
// Font handles

// Makes a font. thickness -1 takes kDefaultFontThickness, else it is clamped to
// 0..kMaxFontThickness; edgeSize (edged types only) below 1 takes kDefaultEdgeSize and is
// limited to kMaxEdgeSize. A missing family draws with a Japanese-capable substitute. -1 when
// size is below 1 or above kMaxFontSize, or no font at all is installed.
int CreateFontHandle(const std::string& family, int size, int thickness = -1, int type = kFontTypeNormal,
                     int charSet = kFontCharSetUtf8, int edgeSize = -1, bool italic = false);
// Deletes a font; false (and nothing happens) for a stale or invalid handle.
bool DeleteFontHandle(int font);
// Deletes every font handle; every handle given out so far becomes stale.
void DeleteAllFontHandles();
// Whether the handle names a live font. A live font always keeps its glyphs in its cache.
bool IsFontHandle(int font);
// The number of live font handles.
int CountFontHandles();
// What a font was made from; nullopt for an invalid handle.
std::optional<FontInfo> GetFontInfo(int font);
// Sets how many glyphs each font made from now on keeps (clamped to kMinFontCacheChars..
// kMaxFontCacheChars).
void SetFontCacheCharCount(int chars);
int FontCacheCharCount();
// Glyphs rasterised so far by a font (each cache miss counts); -1 for an invalid handle.
int64_t FontGlyphsRasterized(int font);
// The most bytes the font library (FreeType, with every face it has open) has held at once since
// the last call, which starts the count again from what it holds now: what adding or drawing
// fonts cost at the worst moment.
size_t TakeFontLibraryPeakBytes();

// ---------------------------------------------------------------------------------------------
// Families and the fonts a game ships

// Whether a family can be drawn as itself: a font the game added, an installed family, or one
// of the Windows families games name ("MS Gothic", "ＭＳ Ｐゴシック", "Meiryo", "Malgun Gothic",
// "SimSun", ...), which every system of its language has and which we draw with a free
// substitute while a font of that language is installed. Names compare ignoring letter case,
// blanks and full-width forms. The character set is not consulted.
bool IsFontInstalled(const std::string& family, int charSet = -1);
// Adds a font file for this program only: its faces win over every installed family by any of
// their family names. The file is known by its content, whatever its name: TrueType, OpenType
// and their collections, and the bitmap formats BDF, PCF (also gzip-wrapped) and Windows FNT
// (drawn at their one size whatever size is asked). Returns the number of faces added, 0 when the
// file is missing or not a font, or a bitmap font whose glyphs declare more than any real one
// (platform/bitmap_font_bounds.h).
int AddFontFile(const std::string& path);
// The same from the file's bytes (a file read from an archive).
int AddFontFromMemory(std::vector<uint8_t> bytes);
// Forgets every added font; fonts made from them keep drawing until deleted.
void RemoveAddedFonts();
// The family names of the added faces, in the order added.
std::vector<std::string> AddedFontFamilies();

// ---------------------------------------------------------------------------------------------
// Widths and drawing with a font handle. Colours are opaque 0xRRGGBB (the top byte is ignored);
// the edge colour applies to edged fonts. The draws return false only for an invalid handle.

// The width of a string in pixels: the sum of its characters' advances; -1 for an invalid handle.
int GetStringWidth(int font, std::string_view text);
// The byte length of the character at text[pos]: 2 to 4 for a valid UTF-8 sequence, else 1;
// 0 at or past the end.
int CharByteLength(std::string_view text, size_t pos);

// Draws a string with its first cell's top-left corner at (x, y).
bool DrawFontString(int font, int x, int y, std::string_view text, uint32_t colour, uint32_t edgeColour = 0);
// Draws a string at a fractional position, scaled by (scaleX, scaleY) about (x, y), with the
// current sampling mode. A negative scale mirrors.
bool DrawFontStringScaled(int font, float x, float y, double scaleX, double scaleY, std::string_view text,
                          uint32_t colour, uint32_t edgeColour = 0);
// Draws a string with its first cell's top-left corner at (x, y) into `target` (premultiplied
// pixels, alpha-blended), whatever the draw target and the draw state are: for windows of our own,
// such as the message box, that are not the game's screen.
bool DrawFontStringToPixels(PixelBuffer& target, int font, int x, int y, std::string_view text, uint32_t colour);
// Draws a string scaled by (scaleX, scaleY) and turned by `angle` (radians, clockwise on screen)
// about its point (cx, cy) (unscaled pixels from its first cell's top-left corner), which lands
// on (x, y).
bool DrawFontStringRotated(int font, double x, double y, double cx, double cy, double scaleX, double scaleY,
                           double angle, std::string_view text, uint32_t colour, uint32_t edgeColour = 0);
// The size of the picture that the scaled and rotated draws compose a string into before they
// draw it (0 x 0 when nothing shows, or for an invalid handle): what such a draw allocates, for
// tests.
ImageSize ComposedStringSize(int font, std::string_view text);

// ---------------------------------------------------------------------------------------------
// The default font: what DrawString and GetDrawStringWidth use. It starts as the default
// Japanese family, kDefaultFontSize, kDefaultFontThickness, kFontTypeNormal, kDefaultEdgeSize.
// Its face is made again only when a setting changes.

// Changes the default font's family (empty: the default Japanese family) and character set.
void ChangeDefaultFont(const std::string& family, int charSet = kFontCharSetUtf8);
// Sets the default font's size (below 1 or above kMaxFontSize: unchanged), thickness (-1: the
// default), type and edge size.
void SetDefaultFontSize(int size);
void SetDefaultFontThickness(int thickness);
void SetDefaultFontType(int type);
void SetDefaultFontEdgeSize(int edgeSize);
// The default font's settings and resolution.
FontInfo DefaultFontInfo();
// Puts the default font back to its start settings.
void ResetDefaultFont();
// The width of a string in the default font.
int GetDrawStringWidth(std::string_view text);
// Draws a string in the default font with its top-left corner at (x, y); false when no font at
// all is installed.
bool DrawString(int x, int y, std::string_view text, uint32_t colour, uint32_t edgeColour = 0);

}  // namespace platform
