// Finding and opening font faces: the one FreeType library, our fontconfig configuration, and
// the fonts a game ships (added from their bytes, private to the program).
//
// A family name resolves in this order:
// 1. a font the game added, by any of the family names in its name table (so a game's own
//    "ＭＳ ゴシック" file wins over our substitutes, in English or Japanese spelling);
// 2. fontconfig, asked for the name itself, then, for a known Windows family, for its free
//    substitutes (font_names.h), with the language of that family (a Korean or Chinese one) or
//    else lang=ja: whatever family is missing, the face found is one that has Japanese glyphs,
//    or Korean or Chinese ones for the families of those systems.
// Characters that the chosen face lacks are drawn from the fallback faces: the Japanese-capable
// ones first, then the best Korean and Chinese ones.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>
#include FT_FREETYPE_H
#include FT_SIZES_H

namespace platform::fonts {

// The largest font file we take into memory; the biggest CJK collections are about 100 MiB.
constexpr size_t kMaxFontFileBytes = size_t{256} << 20;
// Faces taken from one collection file; real collections hold a handful.
constexpr int kMaxFacesPerFile = 64;
// Japanese fallback faces consulted for a character the chosen face lacks (one face of each
// further fallback language comes after them).
constexpr int kMaxFallbackFaces = 8;
// Thickness (the Windows weight / 100) from which a face that is not bold is drawn emboldened.
constexpr int kBoldThickness = 7;

// Where a face's data is and how to draw it.
struct FaceSource {
    std::string path;                                   // a font file; empty for bytes in memory
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // an added font's file bytes
    int index = 0;                                      // face index within a collection
    std::string family;                                 // the family name the face answers to
    bool embolden = false;                              // draw heavier than the face is drawn
};

// An open FreeType face, shared by every font made from it (each with a size object of its
// own), so that a face is read and analysed for hinting once. It keeps the bytes it reads from
// alive and closes on destruction.
class Face {
public:
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    FT_Face Get() const { return face_; }
    // The glyph index of a character; 0 when the face has no glyph for it.
    unsigned CharIndex(char32_t cp) const;

private:
    friend class FaceLibrary;
    Face() = default;
    FT_Face face_ = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
    // The character map takes code page 1252 bytes, not Unicode (a Windows FNT font of the ANSI
    // character set).
    bool mapsCodePage1252_ = false;
};

// A shared face at one pixel size: a FreeType size object of its own, made current before use.
class SizedFace {
public:
    // The face set to `pixelSize` (a bitmap-only face: its nearest strike); null on failure.
    static std::unique_ptr<SizedFace> Make(std::shared_ptr<Face> face, int pixelSize);
    ~SizedFace();
    SizedFace(const SizedFace&) = delete;
    SizedFace& operator=(const SizedFace&) = delete;

    // Makes this size the face's current one and returns the face.
    FT_Face Activate() const;
    // The glyph index of a character (Face::CharIndex).
    unsigned CharIndex(char32_t cp) const { return face_->CharIndex(cp); }

private:
    SizedFace() = default;
    std::shared_ptr<Face> face_;
    FT_Size size_ = nullptr;
};

// The bytes FreeType holds, counted by the allocator we give it, and the most it has held.
struct FreeTypeMemoryCount {
    size_t live = 0, peak = 0;
};

class FaceLibrary {
public:
    FaceLibrary();
    ~FaceLibrary();
    FaceLibrary(const FaceLibrary&) = delete;
    FaceLibrary& operator=(const FaceLibrary&) = delete;

    // The FreeType library; null when FreeType could not start.
    FT_Library FreeType() const { return freeType_; }
    // The most bytes FreeType has held at once (for every face, glyph and stream) since the last
    // call; the count then starts again from what it holds now.
    size_t TakePeakBytes();
    // The open face of a source, shared with every font already using it; null when FreeType
    // cannot read it.
    std::shared_ptr<Face> OpenFace(const FaceSource& source);

    // The face for a family name (empty: the default Japanese family), a thickness (0..10, the
    // Windows weight / 100) and a slant; nullopt when no font at all is available.
    std::optional<FaceSource> Resolve(std::string_view family, int thickness, bool italic);
    // Whether a family of this name can be drawn as itself: an added font of that name, an
    // installed family, or a known Windows family while a font of its language is installed.
    bool IsInstalled(std::string_view family);

    // Adds the faces of a font file's bytes under their family names; the number of faces added
    // (0: not a font file, too large, or a bitmap font beyond bitmap_font_bounds.h). A gzip-wrapped
    // PCF file is kept unpacked.
    int AddFont(std::shared_ptr<const std::vector<uint8_t>> bytes);
    // Forgets every added font. Fonts already made from them keep their data.
    void RemoveAddedFonts();
    // The family names of the added faces, in the order added.
    std::vector<std::string> AddedFamilies() const;

    // The fallback faces, best first, found once.
    int FallbackCount();
    const FaceSource& Fallback(int i) const { return fallbacks_[static_cast<size_t>(i)].source; }
    // Whether fallback i has a glyph for the character.
    bool FallbackHasChar(int i, char32_t cp) const;

private:
    struct AddedFace {
        FaceSource source;
        std::vector<std::string> familyKeys;  // FamilyKey of every family name of the face
        std::vector<std::string> families;    // the same names as written
        int weight = 0;                       // fontconfig weight
        bool italic = false;
    };
    struct FallbackFace {
        FaceSource source;
        FcCharSet* charset = nullptr;  // our reference; released by the destructor
    };

    std::optional<FaceSource> ResolveAdded(const std::string& key, int thickness, bool italic) const;
    const std::unordered_set<std::string>& InstalledKeys();
    // Whether a face that covers a fontconfig language ("ja", "ko", ...) is installed.
    bool HasFontFor(const std::string& language);
    void FindFallbacks();

    // FreeType allocates through memory_, which counts into memoryCount_.
    FreeTypeMemoryCount memoryCount_;
    FT_MemoryRec_ memory_{};
    FT_Library freeType_ = nullptr;
    FcConfig* config_ = nullptr;
    // Open faces by file (or bytes address) and index; a face closes with its last font.
    std::map<std::pair<std::string, int>, std::weak_ptr<Face>> openFaces_;
    std::vector<AddedFace> added_;
    std::optional<std::unordered_set<std::string>> installedKeys_;
    std::map<std::string, bool> hasLanguage_;
    bool fallbacksFound_ = false;
    std::vector<FallbackFace> fallbacks_;
};

}  // namespace platform::fonts
