// One font behind a handle (or the default font): the request it was made from, its open faces
// set to its pixel size, and its glyph cache.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font_face.h"
#include "platform/font_glyphs.h"

namespace platform::fonts {

// A font request after its defaults and limits were applied.
struct FontRequest {
    std::string family;
    int size = 0;
    int thickness = 0;
    int type = 0;
    int charSet = 0;
    int edgeSize = 0;  // 0 for a type without an edge
    bool italic = false;
};

// Whether a font type draws smoothed glyphs / an edge.
bool TypeIsAntialiased(int type);
bool TypeHasEdge(int type);

class FontRecord {
public:
    // Resolves and opens the face; null when no face can be opened.
    static std::unique_ptr<FontRecord> Make(FaceLibrary& library, const FontRequest& request, int cacheChars);

    // The glyph of a character, rasterised on first use; valid until the next GlyphFor.
    Glyph& GlyphFor(char32_t cp);
    // The sum of the advances of a UTF-8 string.
    int64_t Width(std::string_view text);

    const FontRequest& Request() const { return request_; }
    const std::string& ResolvedFamily() const { return source_.family; }
    int Ascent() const { return style_.ascent; }
    int64_t Misses() const { return cache_.Misses(); }

private:
    FontRecord(FaceLibrary& library, const FontRequest& request, int cacheChars);
    // The face (primary or fallback) that has the character, made current at the font's size,
    // with its glyph index.
    FT_Face FaceFor(char32_t cp, unsigned& glyphIndex, bool& fallback);

    FaceLibrary* library_;
    FontRequest request_;
    FaceSource source_;
    std::unique_ptr<SizedFace> primary_;
    std::vector<std::unique_ptr<SizedFace>> fallbacks_;  // opened on first need
    std::vector<bool> fallbackFailed_;
    GlyphStyle style_;
    GlyphCache cache_;
};

}  // namespace platform::fonts
