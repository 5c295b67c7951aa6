#include "platform/font.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/blend.h"
#include "platform/files.h"
#include "platform/font_face.h"
#include "platform/font_record.h"
#include "platform/graphics.h"
#include "platform/graphics_internal.h"
#include "platform/handle_table.h"

namespace platform {
namespace {

using fonts::FontRecord;
using fonts::FontRequest;
using fonts::Glyph;

// The kind tag of font handles (images, soft images and mask images use 1 to 3).
constexpr int kFontHandleKind = 4;
// Whole positions up to this size take the unscaled path of a scaled draw (they convert to int).
constexpr float kMaxWholePosition = 1e9f;

struct DefaultFontSettings {
    std::string family;
    int charSet = kFontCharSetUtf8;
    int size = kDefaultFontSize;
    int thickness = kDefaultFontThickness;
    int type = kFontTypeNormal;
    int edgeSize = kDefaultEdgeSize;
};

struct CachedDefaultFont {
    FontRequest request;
    int cacheChars = 0;
    std::unique_ptr<FontRecord> record;  // null: no font could be made for the request
};
// Default fonts kept for reuse: enough for the game's font, a popup's and a notice's.
constexpr size_t kMaxCachedDefaultFonts = 4;

bool SameRequest(const FontRequest& a, const FontRequest& b) {
    return a.family == b.family && a.size == b.size && a.thickness == b.thickness && a.type == b.type &&
           a.charSet == b.charSet && a.edgeSize == b.edgeSize && a.italic == b.italic;
}

struct FontState {
    // First member: destroyed last, after every face that it opened.
    fonts::FaceLibrary library;
    HandleTable<std::unique_ptr<FontRecord>> fonts{kFontHandleKind};
    int cacheChars = kDefaultFontCacheChars;
    DefaultFontSettings defaults;
    // The default font, and the last few made before it, most recent first. Code that switches
    // the default font for a moment and back (the error popup, a notice, a string command's
    // slot font) finds its font here instead of asking fontconfig for the family again, which
    // costs far more than the drawing. Emptied when added fonts change what a family resolves to.
    std::vector<CachedDefaultFont> defaultFonts;
    FontRecord* defaultFont = nullptr;
    bool defaultFontStale = true;
};

FontState& State() {
    static FontState state;
    return state;
}

FontRequest MakeRequest(const std::string& family, int size, int thickness, int type, int charSet, int edgeSize,
                        bool italic) {
    FontRequest request;
    request.family = family;
    request.size = size;
    request.thickness = thickness < 0 ? kDefaultFontThickness : std::min(thickness, kMaxFontThickness);
    request.type = type;
    request.charSet = charSet;
    request.edgeSize =
        fonts::TypeHasEdge(type) ? std::clamp(edgeSize < 1 ? kDefaultEdgeSize : edgeSize, 1, kMaxEdgeSize) : 0;
    request.italic = italic;
    return request;
}

FontRecord* FindFont(int font) {
    auto* record = State().fonts.Get(font);
    return record ? record->get() : nullptr;
}

FontRecord* DefaultFont() {
    FontState& s = State();
    if (s.defaultFontStale) {
        const DefaultFontSettings& d = s.defaults;
        const FontRequest request = MakeRequest(d.family, d.size, d.thickness, d.type, d.charSet, d.edgeSize, false);
        auto cached = std::find_if(s.defaultFonts.begin(), s.defaultFonts.end(), [&](const CachedDefaultFont& f) {
            return f.cacheChars == s.cacheChars && SameRequest(f.request, request);
        });
        if (cached == s.defaultFonts.end()) {
            if (s.defaultFonts.size() >= kMaxCachedDefaultFonts) s.defaultFonts.pop_back();
            s.defaultFonts.insert(s.defaultFonts.begin(),
                                  CachedDefaultFont{request, s.cacheChars, FontRecord::Make(s.library, request, s.cacheChars)});
        } else if (cached != s.defaultFonts.begin()) {
            std::rotate(s.defaultFonts.begin(), cached, cached + 1);
        }
        s.defaultFont = s.defaultFonts.front().record.get();
        s.defaultFontStale = false;
    }
    return s.defaultFont;
}

void MarkDefaultFontChanged() {
    State().defaultFontStale = true;
}

// After fonts are added or removed a family may resolve to another face: no kept default font
// may be used again.
void ForgetDefaultFonts() {
    FontState& s = State();
    s.defaultFont = nullptr;
    s.defaultFonts.clear();
    s.defaultFontStale = true;
}

FontInfo InfoOf(const FontRecord& record) {
    const FontRequest& request = record.Request();
    FontInfo info;
    info.family = request.family;
    info.resolvedFamily = record.ResolvedFamily();
    info.size = request.size;
    info.thickness = request.thickness;
    info.type = request.type;
    info.charSet = request.charSet;
    info.edgeSize = request.edgeSize;
    info.italic = request.italic;
    info.ascent = record.Ascent();
    info.cellHeight = request.size + 2 * request.edgeSize;
    return info;
}

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Draws each glyph at its place from its composed pixels.
void DrawRun(FontRecord& font, int x, int y, std::string_view text, uint32_t colour, uint32_t edgeColour) {
    int64_t pen = x;
    for (size_t pos = 0; pos < text.size();) {
        Glyph& glyph = font.GlyphFor(fonts::DecodeUtf8(text, pos));
        const int64_t gx = pen + glyph.x, gy = int64_t{y} + glyph.y;
        if (glyph.width > 0 && gx > INT_MIN && gx < INT_MAX && gy > INT_MIN && gy < INT_MAX) {
            const std::vector<uint32_t>& pixels = fonts::ComposedPixels(glyph, colour, edgeColour);
            DrawPixels(pixels.data(), glyph.width, glyph.height, glyph.width, static_cast<int>(gx),
                       static_cast<int>(gy));
        }
        pen += glyph.advance;
    }
}

// Where the picture of a string lies relative to the top-left corner of its first cell, and its
// size.
struct RunArea {
    int left = 0, top = 0, width = 0, height = 0;
};

// A string composed into premultiplied pixels, and where its top-left pixel lies relative to
// the top-left corner of its first cell.
struct ComposedRun {
    PixelBuffer pixels;
    int left = 0, top = 0;
};

// The picture a run of glyphs is composed into for the scaled, turned and pixel draws: the box
// that holds every glyph, cut to the largest image we make, since the picture becomes such an
// image (a larger one would be refused and draw nothing); nullopt when the string has no visible
// pixel.
std::optional<RunArea> ComposedArea(FontRecord& font, std::string_view text) {
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN, pen = 0;
    for (size_t pos = 0; pos < text.size();) {
        const Glyph& glyph = font.GlyphFor(fonts::DecodeUtf8(text, pos));
        if (glyph.width > 0) {
            left = std::min(left, pen + glyph.x);
            top = std::min<int64_t>(top, glyph.y);
            right = std::max(right, pen + glyph.x + glyph.width);
            bottom = std::max<int64_t>(bottom, glyph.y + glyph.height);
        }
        pen += glyph.advance;
    }
    if (right <= left || bottom <= top) return std::nullopt;
    const int64_t height = std::min<int64_t>(bottom - top, gfx::kMaxImageSide);
    const int64_t width = std::min({right - left, int64_t{gfx::kMaxImageSide}, gfx::kMaxImagePixels / height});
    return RunArea{static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height)};
}

// Composes a run of glyphs into one picture for the scaled and rotated draws; nullopt when the
// string has no visible pixel.
std::optional<ComposedRun> ComposeRun(FontRecord& font, std::string_view text, uint32_t colour, uint32_t edgeColour) {
    // One character, as the text renderer draws them: its composed pixels are the picture.
    size_t afterFirst = 0;
    const char32_t first = text.empty() ? 0 : fonts::DecodeUtf8(text, afterFirst);
    if (!text.empty() && afterFirst == text.size()) {
        Glyph& glyph = font.GlyphFor(first);
        if (glyph.width == 0) return std::nullopt;
        ComposedRun run;
        run.left = glyph.x;
        run.top = glyph.y;
        run.pixels.width = glyph.width;
        run.pixels.height = glyph.height;
        run.pixels.pixels = fonts::ComposedPixels(glyph, colour, edgeColour);
        return run;
    }
    const std::optional<RunArea> area = ComposedArea(font, text);
    if (!area) return std::nullopt;
    ComposedRun run;
    run.left = area->left;
    run.top = area->top;
    run.pixels = PixelBuffer(area->width, area->height);
    int64_t pen = 0;
    for (size_t pos = 0; pos < text.size();) {
        Glyph& glyph = font.GlyphFor(fonts::DecodeUtf8(text, pos));
        const int64_t gx = pen + glyph.x - run.left, gy = int64_t{glyph.y} - run.top;
        pen += glyph.advance;
        if (glyph.width == 0) continue;
        const std::vector<uint32_t>& pixels = fonts::ComposedPixels(glyph, colour, edgeColour);
        for (int y = 0; y < glyph.height; ++y) {
            const int64_t ty = gy + y;
            if (ty < 0 || ty >= run.pixels.height) continue;
            for (int x = 0; x < glyph.width; ++x) {
                const int64_t tx = gx + x;
                if (tx < 0 || tx >= run.pixels.width) continue;
                const size_t i = static_cast<size_t>(y) * glyph.width + x;
                const uint32_t src = pixels[i];
                if (!src) continue;
                // Glyphs that overlap (negative side bearings) lie over each other.
                uint32_t& dst = run.pixels.At(static_cast<int>(tx), static_cast<int>(ty));
                dst = src + blend::Mul4(dst, 255 - (src >> 24));
            }
        }
    }
    return run;
}

}  // namespace

int CreateFontHandle(const std::string& family, int size, int thickness, int type, int charSet, int edgeSize,
                     bool italic) {
    if (size < 1 || size > kMaxFontSize) return -1;
    FontState& s = State();
    auto record = FontRecord::Make(s.library, MakeRequest(family, size, thickness, type, charSet, edgeSize, italic),
                                   s.cacheChars);
    if (!record) return -1;
    return s.fonts.Add(std::move(record));
}

bool DeleteFontHandle(int font) {
    return State().fonts.Remove(font);
}

void DeleteAllFontHandles() {
    State().fonts.Clear();
}

bool IsFontHandle(int font) {
    return FindFont(font) != nullptr;
}

int CountFontHandles() {
    return State().fonts.Count();
}

std::optional<FontInfo> GetFontInfo(int font) {
    const FontRecord* record = FindFont(font);
    if (!record) return std::nullopt;
    return InfoOf(*record);
}

void SetFontCacheCharCount(int chars) {
    State().cacheChars = std::clamp(chars, kMinFontCacheChars, kMaxFontCacheChars);
}

int FontCacheCharCount() {
    return State().cacheChars;
}

int64_t FontGlyphsRasterized(int font) {
    const FontRecord* record = FindFont(font);
    return record ? record->Misses() : -1;
}

size_t TakeFontLibraryPeakBytes() {
    return State().library.TakePeakBytes();
}

bool IsFontInstalled(const std::string& family, int /*charSet*/) {
    return State().library.IsInstalled(family);
}

int AddFontFile(const std::string& path) {
    // Refuse a huge file before reading it into memory.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > fonts::kMaxFontFileBytes) return 0;
    auto bytes = ReadFileBytes(path);
    if (!bytes) return 0;
    return AddFontFromMemory(std::move(*bytes));
}

int AddFontFromMemory(std::vector<uint8_t> bytes) {
    const int added = State().library.AddFont(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
    // The default font may name a family that the new file provides.
    if (added > 0) ForgetDefaultFonts();
    return added;
}

void RemoveAddedFonts() {
    State().library.RemoveAddedFonts();
    ForgetDefaultFonts();
}

std::vector<std::string> AddedFontFamilies() {
    return State().library.AddedFamilies();
}

int GetStringWidth(int font, std::string_view text) {
    FontRecord* record = FindFont(font);
    return record ? ClampToInt(record->Width(text)) : -1;
}

int CharByteLength(std::string_view text, size_t pos) {
    return fonts::Utf8Length(text, pos);
}

bool DrawFontString(int font, int x, int y, std::string_view text, uint32_t colour, uint32_t edgeColour) {
    FontRecord* record = FindFont(font);
    if (!record) return false;
    DrawRun(*record, x, y, text, colour & 0xFFFFFFu, edgeColour & 0xFFFFFFu);
    return true;
}

bool DrawFontStringScaled(int font, float x, float y, double scaleX, double scaleY, std::string_view text,
                          uint32_t colour, uint32_t edgeColour) {
    FontRecord* record = FindFont(font);
    if (!record) return false;
    // Unscaled at a whole pixel, every sampling mode gives the glyphs' own pixels.
    if (scaleX == 1.0 && scaleY == 1.0 && x == std::floor(x) && y == std::floor(y) &&
        std::fabs(x) < kMaxWholePosition && std::fabs(y) < kMaxWholePosition) {
        DrawRun(*record, static_cast<int>(x), static_cast<int>(y), text, colour & 0xFFFFFFu, edgeColour & 0xFFFFFFu);
        return true;
    }
    auto run = ComposeRun(*record, text, colour & 0xFFFFFFu, edgeColour & 0xFFFFFFu);
    if (!run) return true;
    const int image = MakeImageFromPixels(run->pixels);
    if (image == -1) return true;
    const double x1 = x + run->left * scaleX, y1 = y + run->top * scaleY;
    const double x2 = x + (run->left + run->pixels.width) * scaleX;
    const double y2 = y + (run->top + run->pixels.height) * scaleY;
    DrawImageStretchedF(image, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                        static_cast<float>(y2), true);
    DeleteImage(image);
    return true;
}

bool DrawFontStringToPixels(PixelBuffer& target, int font, int x, int y, std::string_view text, uint32_t colour) {
    FontRecord* record = FindFont(font);
    if (!record) return false;
    // The fields are public: pixels that do not fill the size are not drawn into.
    if (target.pixels.size() != static_cast<size_t>(target.width) * static_cast<size_t>(target.height)) return true;
    auto run = ComposeRun(*record, text, colour & 0xFFFFFFu, 0);
    if (!run) return true;
    for (int ry = 0; ry < run->pixels.height; ++ry) {
        for (int rx = 0; rx < run->pixels.width; ++rx) {
            const int64_t tx = int64_t{x} + run->left + rx, ty = int64_t{y} + run->top + ry;
            if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height) continue;
            const uint32_t src = run->pixels.At(rx, ry);
            uint32_t& dst = target.At(static_cast<int>(tx), static_cast<int>(ty));
            dst = src + blend::Mul4(dst, 255 - (src >> 24));
        }
    }
    return true;
}

bool DrawFontStringRotated(int font, double x, double y, double cx, double cy, double scaleX, double scaleY,
                           double angle, std::string_view text, uint32_t colour, uint32_t edgeColour) {
    FontRecord* record = FindFont(font);
    if (!record) return false;
    auto run = ComposeRun(*record, text, colour & 0xFFFFFFu, edgeColour & 0xFFFFFFu);
    if (!run) return true;
    const int image = MakeImageFromPixels(run->pixels);
    if (image == -1) return true;
    DrawImageRotatedAbout(image, x, y, cx - run->left, cy - run->top, scaleX, scaleY, angle, true);
    DeleteImage(image);
    return true;
}

ImageSize ComposedStringSize(int font, std::string_view text) {
    FontRecord* record = FindFont(font);
    if (!record) return {};
    const auto run = ComposeRun(*record, text, 0xFFFFFF, 0);
    return run ? ImageSize{run->pixels.width, run->pixels.height} : ImageSize{};
}

void ChangeDefaultFont(const std::string& family, int charSet) {
    DefaultFontSettings& d = State().defaults;
    if (d.family == family && d.charSet == charSet) return;
    d.family = family;
    d.charSet = charSet;
    MarkDefaultFontChanged();
}

void SetDefaultFontSize(int size) {
    DefaultFontSettings& d = State().defaults;
    if (size < 1 || size > kMaxFontSize || d.size == size) return;
    d.size = size;
    MarkDefaultFontChanged();
}

void SetDefaultFontThickness(int thickness) {
    DefaultFontSettings& d = State().defaults;
    thickness = thickness < 0 ? kDefaultFontThickness : std::min(thickness, kMaxFontThickness);
    if (d.thickness == thickness) return;
    d.thickness = thickness;
    MarkDefaultFontChanged();
}

void SetDefaultFontType(int type) {
    DefaultFontSettings& d = State().defaults;
    if (d.type == type) return;
    d.type = type;
    MarkDefaultFontChanged();
}

void SetDefaultFontEdgeSize(int edgeSize) {
    DefaultFontSettings& d = State().defaults;
    if (d.edgeSize == edgeSize) return;
    d.edgeSize = edgeSize;
    MarkDefaultFontChanged();
}

FontInfo DefaultFontInfo() {
    if (const FontRecord* record = DefaultFont()) return InfoOf(*record);
    const DefaultFontSettings& d = State().defaults;
    FontInfo info;
    info.family = d.family;
    info.size = d.size;
    info.thickness = d.thickness;
    info.type = d.type;
    info.charSet = d.charSet;
    info.edgeSize = fonts::TypeHasEdge(d.type) ? d.edgeSize : 0;
    return info;
}

void ResetDefaultFont() {
    State().defaults = DefaultFontSettings{};
    MarkDefaultFontChanged();
}

int GetDrawStringWidth(std::string_view text) {
    FontRecord* record = DefaultFont();
    return record ? ClampToInt(record->Width(text)) : 0;
}

bool DrawString(int x, int y, std::string_view text, uint32_t colour, uint32_t edgeColour) {
    FontRecord* record = DefaultFont();
    if (!record) return false;
    DrawRun(*record, x, y, text, colour & 0xFFFFFFu, edgeColour & 0xFFFFFFu);
    return true;
}

}  // namespace platform
