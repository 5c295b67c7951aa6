#include "platform/font_face.h"

#include <fontconfig/fcfreetype.h>
#include <freetype/ftmodapi.h>
#include <freetype/ftwinfnt.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/bitmap_font_bounds.h"
#include "platform/code_page.h"
#include "platform/font_names.h"

namespace platform::fonts {
namespace {

// The code page of a Windows FNT font of the ANSI character set.
constexpr int kAnsiFntCodePage = 1252;

const FcChar8* AsFc(const char* text) {
    return reinterpret_cast<const FcChar8*>(text);
}

// The fontconfig weight for a thickness (0..10): the Windows weight is thickness x 100.
double FcWeightOfThickness(int thickness) {
    return FcWeightFromOpenTypeDouble(std::clamp(thickness, 1, 10) * 100.0);
}

std::string PatternString(FcPattern* pattern, const char* object, int n = 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

// FreeType's allocations through a counter. Each block starts with its size, in a header that
// keeps the block aligned as malloc's are.
constexpr size_t kBlockHeaderBytes = alignof(std::max_align_t);

FreeTypeMemoryCount& CountOf(FT_Memory memory) {
    return *static_cast<FreeTypeMemoryCount*>(memory->user);
}

void* CountedAlloc(FT_Memory memory, long size) {
    if (size <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(size);
    auto* block = static_cast<unsigned char*>(std::malloc(kBlockHeaderBytes + bytes));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    FreeTypeMemoryCount& count = CountOf(memory);
    count.live += bytes;
    count.peak = std::max(count.peak, count.live);
    return block + kBlockHeaderBytes;
}

void CountedFree(FT_Memory memory, void* data) {
    if (!data) return;
    unsigned char* block = static_cast<unsigned char*>(data) - kBlockHeaderBytes;
    size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    CountOf(memory).live -= bytes;
    std::free(block);
}

void* CountedRealloc(FT_Memory memory, long /*currentSize*/, long newSize, void* data) {
    if (!data) return CountedAlloc(memory, newSize);
    if (newSize <= 0) {
        CountedFree(memory, data);
        return nullptr;
    }
    unsigned char* block = static_cast<unsigned char*>(data) - kBlockHeaderBytes;
    size_t before = 0;
    std::memcpy(&before, block, sizeof before);
    const size_t after = static_cast<size_t>(newSize);
    auto* moved = static_cast<unsigned char*>(std::realloc(block, kBlockHeaderBytes + after));
    if (!moved) return nullptr;
    std::memcpy(moved, &after, sizeof after);
    FreeTypeMemoryCount& count = CountOf(memory);
    count.live = count.live - before + after;
    count.peak = std::max(count.peak, count.live);
    return moved + kBlockHeaderBytes;
}

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

}  // namespace

Face::~Face() {
    if (face_) FT_Done_Face(face_);
}

unsigned Face::CharIndex(char32_t cp) const {
    if (!mapsCodePage1252_) return FT_Get_Char_Index(face_, cp);
    // The character's byte in the code page, if it has one. The conversion writes "?" for a
    // character the code page lacks, so only a real "?" may look up "?". The C1 controls are
    // lacking too, but for the five that stand for the bytes the code page leaves empty (U+0081
    // is 0x81): U+0080 must not draw the euro sign at 0x80. Characters above U+FFFF have no byte.
    if (cp > 0xFFFF) return 0;
    const std::string bytes = Utf16ToCodePage(kAnsiFntCodePage, std::u16string(1, static_cast<char16_t>(cp)));
    if (bytes.size() != 1 || (bytes[0] == '?' && cp != U'?')) return 0;
    return FT_Get_Char_Index(face_, static_cast<unsigned char>(bytes[0]));
}

std::unique_ptr<SizedFace> SizedFace::Make(std::shared_ptr<Face> face, int pixelSize) {
    if (!face) return nullptr;
    std::unique_ptr<SizedFace> sized(new SizedFace());
    FT_Face f = face->Get();
    if (FT_New_Size(f, &sized->size_)) return nullptr;
    sized->face_ = std::move(face);
    if (FT_Activate_Size(sized->size_)) return nullptr;
    if (FT_IS_SCALABLE(f)) {
        if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize))) return nullptr;
        return sized;
    }
    // A bitmap-only face: the strike nearest in height.
    if (f->num_fixed_sizes < 1 || !f->available_sizes) return nullptr;
    int best = 0;
    for (int i = 1; i < f->num_fixed_sizes; ++i)
        if (std::abs(f->available_sizes[i].height - pixelSize) < std::abs(f->available_sizes[best].height - pixelSize))
            best = i;
    if (FT_Select_Size(f, best)) return nullptr;
    return sized;
}

SizedFace::~SizedFace() {
    if (size_) FT_Done_Size(size_);
}

FT_Face SizedFace::Activate() const {
    FT_Activate_Size(size_);
    return face_->Get();
}

std::shared_ptr<Face> FaceLibrary::OpenFace(const FaceSource& source) {
    if (!freeType_) return nullptr;
    const std::string file =
        source.bytes ? "memory:" + std::to_string(reinterpret_cast<uintptr_t>(source.bytes.get())) : source.path;
    // Forget the faces that closed: the table holds the few open ones only, and a font added
    // from memory, opened and closed again leaves nothing behind (each has a key of its own).
    std::erase_if(openFaces_, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<Face>& slot = openFaces_[{file, source.index}];
    if (auto open = slot.lock()) return open;
    std::shared_ptr<Face> face(new Face());
    FT_Error error;
    if (source.bytes) {
        face->bytes_ = source.bytes;
        error = FT_New_Memory_Face(freeType_, source.bytes->data(), static_cast<FT_Long>(source.bytes->size()),
                                   source.index, &face->face_);
    } else {
        error = FT_New_Face(freeType_, source.path.c_str(), source.index, &face->face_);
    }
    if (error || !face->face_) {
        face->face_ = nullptr;
        return nullptr;
    }
    // A Windows FNT font of the ANSI character set maps its characters by their code page 1252
    // bytes, which FreeType does not take for Unicode, so it selects no map. We select that map
    // and look characters up by their bytes (CharIndex): the bytes equal Unicode from U+0020 to
    // U+007F and from U+00A0 to U+00FF, but 0x80..0x9F hold signs from all over Unicode (the
    // euro sign, curly quotes, dashes, ...).
    FT_WinFNT_HeaderRec header;
    if (!face->face_->charmap && face->face_->num_charmaps > 0 && !FT_Get_WinFNT_Header(face->face_, &header) &&
        header.charset == FT_WinFNT_ID_CP1252 && !FT_Set_Charmap(face->face_, face->face_->charmaps[0]))
        face->mapsCodePage1252_ = true;
    slot = face;
    return face;
}

FaceLibrary::FaceLibrary() {
    memory_.user = &memoryCount_;
    memory_.alloc = CountedAlloc;
    memory_.free = CountedFree;
    memory_.realloc = CountedRealloc;
    // What FT_Init_FreeType does, with our memory.
    if (FT_New_Library(&memory_, &freeType_)) {
        freeType_ = nullptr;
    } else {
        FT_Add_Default_Modules(freeType_);
        FT_Set_Default_Properties(freeType_);
    }
    // Our own configuration (the system's rules and fonts), so that nothing we add leaks into the
    // process-wide one that other code may use.
    config_ = FcInitLoadConfigAndFonts();
}

FaceLibrary::~FaceLibrary() {
    for (FallbackFace& f : fallbacks_)
        if (f.charset) FcCharSetDestroy(f.charset);
    if (config_) FcConfigDestroy(config_);
    // Not FT_Done_FreeType, which would free memory_ as if FreeType had allocated it.
    if (freeType_) FT_Done_Library(freeType_);
}

size_t FaceLibrary::TakePeakBytes() {
    const size_t peak = memoryCount_.peak;
    memoryCount_.peak = memoryCount_.live;
    return peak;
}

std::optional<FaceSource> FaceLibrary::ResolveAdded(const std::string& key, int thickness, bool italic) const {
    if (key.empty()) return std::nullopt;
    const double wanted = FcWeightOfThickness(thickness);
    const AddedFace* best = nullptr;
    double bestScore = 0;
    for (const AddedFace& face : added_) {
        if (std::find(face.familyKeys.begin(), face.familyKeys.end(), key) == face.familyKeys.end()) continue;
        // Closest weight, then the wanted slant; the first added wins a tie.
        const double score = std::abs(face.weight - wanted) + (face.italic != italic ? 1000 : 0);
        if (!best || score < bestScore) {
            best = &face;
            bestScore = score;
        }
    }
    if (!best) return std::nullopt;
    FaceSource source = best->source;
    source.embolden = thickness >= kBoldThickness && best->weight < FC_WEIGHT_DEMIBOLD;
    return source;
}

std::optional<FaceSource> FaceLibrary::Resolve(std::string_view family, int thickness, bool italic) {
    if (auto added = ResolveAdded(FamilyKey(family), thickness, italic)) return added;
    if (!config_) return std::nullopt;

    PatternPtr pattern(FcPatternCreate());
    // A known Korean or Chinese family asks for a face of its own language, every other name
    // for a Japanese one.
    const char* language = kDefaultLanguage;
    if (FamilyKey(family).empty()) {
        for (const std::string& name : DefaultFamilies())
            FcPatternAddString(pattern.get(), FC_FAMILY, AsFc(name.c_str()));
    } else {
        // The name itself first: a system that has the real family installed draws with it.
        const std::string name(family);
        FcPatternAddString(pattern.get(), FC_FAMILY, AsFc(name.c_str()));
        if (auto look = KnownWindowsFamily(family)) {
            for (const std::string& substitute : SubstituteFamilies(*look))
                FcPatternAddString(pattern.get(), FC_FAMILY, AsFc(substitute.c_str()));
            language = LanguageOfLook(*look);
        }
    }
    FcPatternAddString(pattern.get(), FC_LANG, AsFc(language));
    FcPatternAddDouble(pattern.get(), FC_WEIGHT, FcWeightOfThickness(thickness));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config_, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config_, pattern.get(), &result));
    if (!match) return std::nullopt;
    FaceSource source;
    source.path = PatternString(match.get(), FC_FILE);
    if (source.path.empty()) return std::nullopt;
    int index = 0;
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch) source.index = index;
    source.family = PatternString(match.get(), FC_FAMILY);
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch) source.embolden = embolden;
    return source;
}

const std::unordered_set<std::string>& FaceLibrary::InstalledKeys() {
    if (installedKeys_) return *installedKeys_;
    installedKeys_.emplace();
    if (!config_) return *installedKeys_;
    PatternPtr all(FcPatternCreate());
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(config_, all.get(), objects);
    FcObjectSetDestroy(objects);
    if (!set) return *installedKeys_;
    // Every family name of every face, in every language its name table gives.
    for (int i = 0; i < set->nfont; ++i)
        for (int n = 0;; ++n) {
            std::string name = PatternString(set->fonts[i], FC_FAMILY, n);
            if (name.empty()) break;
            installedKeys_->insert(FamilyKey(name));
        }
    FcFontSetDestroy(set);
    return *installedKeys_;
}

bool FaceLibrary::HasFontFor(const std::string& language) {
    if (auto known = hasLanguage_.find(language); known != hasLanguage_.end()) return known->second;
    bool found = false;
    if (config_) {
        PatternPtr pattern(FcPatternCreate());
        FcPatternAddString(pattern.get(), FC_LANG, AsFc(language.c_str()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* set = FcFontList(config_, pattern.get(), objects);
        FcObjectSetDestroy(objects);
        if (set) {
            found = set->nfont > 0;
            FcFontSetDestroy(set);
        }
    }
    hasLanguage_[language] = found;
    return found;
}

bool FaceLibrary::IsInstalled(std::string_view family) {
    const std::string key = FamilyKey(family);
    if (key.empty()) return false;
    for (const AddedFace& face : added_)
        if (std::find(face.familyKeys.begin(), face.familyKeys.end(), key) != face.familyKeys.end()) return true;
    if (InstalledKeys().count(key)) return true;
    // A Windows family that every system of its language has: we draw it with a substitute, and
    // the game should see it as present, as it would on the system it was made for.
    const auto look = KnownWindowsFamily(family);
    return look && HasFontFor(LanguageOfLook(*look));
}

int FaceLibrary::AddFont(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    if (!freeType_ || !bytes || bytes->empty() || bytes->size() > kMaxFontFileBytes) return 0;
    // A bitmap font beyond bounds is passed over as a file that does not open: FreeType would
    // spend without limit opening it (BDF), fontconfig reading it and we drawing it.
    bytes = UnwrapFontFile(std::move(bytes));
    if (!bytes || !BdfGlyphsWithinBounds(*bytes)) return 0;
    FT_Face probe = nullptr;
    if (FT_New_Memory_Face(freeType_, bytes->data(), static_cast<FT_Long>(bytes->size()), -1, &probe) || !probe)
        return 0;
    const int faceCount = static_cast<int>(std::clamp<FT_Long>(probe->num_faces, 0, kMaxFacesPerFile));
    FT_Done_Face(probe);

    int added = 0;
    for (int index = 0; index < faceCount; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(freeType_, bytes->data(), static_cast<FT_Long>(bytes->size()), index, &face) || !face)
            continue;
        if (!BitmapGlyphsWithinBounds(face)) {
            FT_Done_Face(face);
            continue;
        }
        // fontconfig reads the name table for us: every family name in every language.
        PatternPtr pattern(
            FcFreeTypeQueryFace(face, reinterpret_cast<const FcChar8*>(""), static_cast<unsigned>(index), nullptr));
        FT_Done_Face(face);
        if (!pattern) continue;
        AddedFace entry;
        entry.source.bytes = bytes;
        entry.source.index = index;
        for (int n = 0;; ++n) {
            std::string name = PatternString(pattern.get(), FC_FAMILY, n);
            if (name.empty()) break;
            entry.familyKeys.push_back(FamilyKey(name));
            entry.families.push_back(std::move(name));
        }
        if (entry.families.empty()) continue;
        entry.source.family = entry.families.front();
        double weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetDouble(pattern.get(), FC_WEIGHT, 0, &weight) != FcResultMatch) {
            int w = FC_WEIGHT_REGULAR;
            if (FcPatternGetInteger(pattern.get(), FC_WEIGHT, 0, &w) == FcResultMatch) weight = w;
        }
        entry.weight = static_cast<int>(weight);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(pattern.get(), FC_SLANT, 0, &slant);
        entry.italic = slant != FC_SLANT_ROMAN;
        added_.push_back(std::move(entry));
        ++added;
    }
    return added;
}

void FaceLibrary::RemoveAddedFonts() {
    added_.clear();
}

std::vector<std::string> FaceLibrary::AddedFamilies() const {
    std::vector<std::string> names;
    for (const AddedFace& face : added_) names.push_back(face.source.family);
    return names;
}

void FaceLibrary::FindFallbacks() {
    fallbacksFound_ = true;
    if (!config_) return;
    // The Japanese faces that add coverage, best first; then the best face of each further
    // language, so that Korean and Chinese text shows whatever font was asked for.
    bool first = true;
    for (const std::string& language : FallbackLanguages()) {
        PatternPtr pattern(FcPatternCreate());
        FcPatternAddString(pattern.get(), FC_LANG, AsFc(language.c_str()));
        FcConfigSubstitute(config_, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        FcFontSet* set = FcFontSort(config_, pattern.get(), FcTrue, nullptr, &result);
        if (!set) continue;
        const int take = first ? kMaxFallbackFaces : 1;
        for (int i = 0, taken = 0; i < set->nfont && taken < take; ++i) {
            FcPattern* font = set->fonts[i];
            FcCharSet* charset = nullptr;
            FallbackFace fallback;
            fallback.source.path = PatternString(font, FC_FILE);
            if (fallback.source.path.empty() || FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
                continue;
            int index = 0;
            if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) fallback.source.index = index;
            ++taken;
            const bool known = std::any_of(fallbacks_.begin(), fallbacks_.end(), [&](const FallbackFace& f) {
                return f.source.path == fallback.source.path && f.source.index == fallback.source.index;
            });
            if (known) continue;
            fallback.source.family = PatternString(font, FC_FAMILY);
            fallback.charset = FcCharSetCopy(charset);
            fallbacks_.push_back(std::move(fallback));
        }
        FcFontSetDestroy(set);
        first = false;
    }
}

int FaceLibrary::FallbackCount() {
    if (!fallbacksFound_) FindFallbacks();
    return static_cast<int>(fallbacks_.size());
}

bool FaceLibrary::FallbackHasChar(int i, char32_t cp) const {
    if (i < 0 || i >= static_cast<int>(fallbacks_.size())) return false;
    return FcCharSetHasChar(fallbacks_[static_cast<size_t>(i)].charset, cp);
}

}  // namespace platform::fonts
