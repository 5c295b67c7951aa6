/*
 * Chooses the default font from the basic settings and hands out the kit's font handles, making
 * each one on first request and keeping it for reuse. A handle is filed in a list picked by slot,
 * outline width and antialias column, at the index equal to its pixel size, where 0 means not made
 * yet. The font name is not part of that key, so whatever changes a slot's name must also empty
 * the cache. ChooseDefaultFont reads the basic settings, so these have to be loaded first, and it
 * sets the names and font types that later requests use. Slots below kTextFontSlots keep their
 * names here, while the name of the slot above them lives in the screen state.
 */
#include "text/font_manager.h"

#include <algorithm>

#include "core/error_front.h"
#include "data/basic_settings.h"
#include "platform/font.h"
#include "state/screen_state.h"

FontManager GameFonts;

namespace {

// The kit's default font (the kit's own text drawing) before it takes the default name.
constexpr int kKitDefaultFontSize = 10;
constexpr int kKitDefaultFontThickness = 5;
// Text smoothing settings (basic byte setting 14).
constexpr int kSmoothingAntialiased = 0;
constexpr int kSmoothingPlain = 1;
constexpr int kSmoothingDoubleSize = 2;
// The language of the default font is basic byte setting 17 modulo this.
constexpr int kFontLanguageModulus = 100;

// The default font's candidates for a language value (1 or less Japanese, 2 Korean, 3
// Traditional Chinese, 4 Simplified Chinese, 5 to 7 Western): the first installed one is taken,
// and the last one without asking. Null for the values that keep the name as it is.
const std::vector<std::string>* DefaultFontCandidates(int language) {
    // The lists are static because callers get a pointer to them.
    static const std::vector<std::string> japanese = {"Yu Gothic UI", "Meiryo", "MS Gothic"};
    // The first choice is repeated at the end, so it is also the name taken when none of the
    // candidates is installed.
    static const std::vector<std::string> korean = {"Malgun Gothic", "Batang", "Gulim", "Malgun Gothic"};
    static const std::vector<std::string> traditionalChinese = {"Microsoft JhengHei", "微軟正黑體", "PMingLiu",
                                                                "新細明體", "Microsoft JhengHei"};
    static const std::vector<std::string> simplifiedChinese = {
        "Microsoft YaHei", "黑体", "SimHei",      "KaiTi",    "楷体",
        "SimSun",          "宋体", "SimSun-ExtB", "中易宋体", "Microsoft YaHei"};
    static const std::vector<std::string> western = {"Tahoma",   "Segoe UI", "Times New Roman",
                                                     "MS Serif", "System",   "Arial"};
    static const std::vector<std::string> westernShort = {"Segoe UI", "Times New Roman", "MS Serif", "Arial"};
    if (language <= 1) return &japanese;
    switch (language) {
        case 2:
            return &korean;
        case 3:
            return &traditionalChinese;
        case 4:
            return &simplifiedChinese;
        case 5:
            return &western;
        case 6:
        case 7:
            return &westernShort;
        default:
            // A remainder of 8 or more leaves defaultFontName unchanged.
            return nullptr;
    }
}

}  // namespace

// The result refers to the live screen state instead of copying it, so assigning to or resizing
// its members changes that state.
ScreenFontSlots CurrentScreenFontSlots() {
    ScreenState& screen = CurrentScreenState;
    return {screen.slot4FontName, screen.fontSlotNames, screen.fontSlotStates};
}

void FontManager::ChooseDefaultFont() {
    slotFontNames.assign(kTextFontSlots, std::string());
    for (int k = 0; k < kTextFontSlots; ++k) slotFontNames[static_cast<size_t>(k)] = TheBasicSettings.FontName(k);
    platform::SetDefaultFontSize(kKitDefaultFontSize);
    platform::SetDefaultFontThickness(kKitDefaultFontThickness);

    // The remainder takes the sign of the signed byte, so -5 counts as Japanese.
    const int language = TheBasicSettings.CodePageSetting() % kFontLanguageModulus;
    // For example, a setting of 102 leaves 2 and selects the Korean list.
    if (const std::vector<std::string>* candidates = DefaultFontCandidates(language)) {
        defaultFontName = candidates->back();
        // The loop stops before the last candidate, which was already taken above as the fallback.
        for (size_t i = 0; i + 1 < candidates->size(); ++i) {
            if (platform::IsFontInstalled((*candidates)[i])) {
                defaultFontName = (*candidates)[i];
                break;
            }
        }
    }

    charCodeFormat = kCodePageUtf8;
    CurrentScreenFontSlots().slot4FontName = defaultFontName;
    platform::ChangeDefaultFont(defaultFontName, platform::kFontCharSetUtf8);
    // Runs after the default name is settled, because slots without a name in the settings take
    // that name.
    for (int k = 0; k < kTextFontSlots; ++k) {
        std::string& name = slotFontNames[static_cast<size_t>(k)];
        if (name.empty()) name = defaultFontName;
        slotCharsets[static_cast<size_t>(k)] = platform::kFontCharSetUtf8;
    }
    ClearCache();

    // Reset first, so that only the double size setting leaves another scale behind.
    textScalePercent = kTextScaleNormal;
    switch (TheBasicSettings.DefaultFont()) {  // the text smoothing setting
        case kSmoothingAntialiased:
            plainFontType = platform::kFontTypeAntialiasing8x8;
            edgeFontType = platform::kFontTypeAntialiasingEdge8x8;
            defaultAntialias = 1;
            break;
        case kSmoothingPlain:
            plainFontType = platform::kFontTypeNormal;
            edgeFontType = platform::kFontTypeEdge;
            defaultAntialias = 0;
            break;
        case kSmoothingDoubleSize:
            // The antialias column stays as it was.
            textScalePercent = kTextScaleDouble;
            plainFontType = platform::kFontTypeNormal;
            edgeFontType = platform::kFontTypeEdge;
            break;
        // An unknown setting keeps the previous font types and antialias default, but the scale is
        // already back to normal.
        default:
            break;
    }
}

// The failure is keyed by font name, size and glyph, not by slot, so two slots showing the same
// font share one entry.
bool FontManager::NoteGlyphFailure(GlyphFailures& failures, int slot, int size, std::string_view glyph) const {
    const size_t k = static_cast<size_t>(std::clamp(slot, 0, kTextFontSlots - 1));
    const std::string& font = k < slotFontNames.size() ? slotFontNames[k] : defaultFontName;
    return failures.NoteFirst({font, size, std::string(glyph)});
}

// Any mode other than the explicit on and off follows the default from the smoothing setting.
int FontManager::AntialiasColumn(int antialiasMode) const {
    if (antialiasMode == kAntialiasOff) return 0;
    if (antialiasMode == kAntialiasOn) return 1;
    return defaultAntialias != 0 ? 1 : 0;
}

// Returns the cached handle or makes one. Any call may empty the whole cache, so a handle from an
// earlier call must not be kept across this one.
int FontManager::GetFontHandle(int slot, int pixelSize, int thickness, int outlineWidth, int antialiasMode) {
    platform::SetFontCacheCharCount(kFontGlyphCacheChars);
    // The size becomes a list index below, so this check also keeps a negative value from turning
    // into a huge one.
    if (pixelSize < 0 || pixelSize > platform::kMaxFontSize) return -1;
    slot = std::clamp(slot, 0, kTextFontSlots - 1);
    outlineWidth = std::clamp(outlineWidth, 0, kMaxOutlineWidth);

    int plainType = plainFontType, edgeType = edgeFontType;
    if (antialiasMode == kAntialiasOff) {
        plainType = platform::kFontTypeNormal;
        edgeType = platform::kFontTypeEdge;
    } else if (antialiasMode == kAntialiasOn) {
        plainType = platform::kFontTypeAntialiasing8x8;
        edgeType = platform::kFontTypeAntialiasingEdge8x8;
    }
    const int type = outlineWidth == 0 ? plainType : edgeType;
    // Must come before the lookup, since clearing also resets the list that is about to be read.
    if (handleCount > kMaxHandlesBeforeClear) ClearCache();

    const size_t list = static_cast<size_t>(HandleListIndex(slot, outlineWidth, AntialiasColumn(antialiasMode)));
    const size_t entry = static_cast<size_t>(pixelSize);
    // Size 40 needs 41 entries, because the size itself is the index.
    const auto growList = [&] {
        if (handleLists[list].size() < entry + 1) handleLists[list].resize(entry + 1, 0);
    };
    growList();
    // A stored negative result is returned too, so such a failure is not tried again until the
    // cache is cleared.
    if (handleLists[list][entry] != 0) return handleLists[list][entry];

    // Done before a reference to the slot's name is taken, as resizing later could leave that
    // reference dangling.
    if (slotFontNames.size() < static_cast<size_t>(kTextFontSlots)) slotFontNames.resize(kTextFontSlots);
    const auto request = [&](const std::string& name) {
        return platform::CreateFontHandle(name, pixelSize, thickness, type, slotCharsets[static_cast<size_t>(slot)],
                                          outlineWidth);
    };
    std::string& name = slotFontNames[static_cast<size_t>(slot)];
    int handle = request(name);
    handleLists[list][entry] = handle;
    if (handle < 1) {
        // Perhaps the kit ran out of font memory: try once more with an empty cache.
        ClearCache();
        // Clearing cut the list back to its starting size, so the entry may no longer exist.
        growList();
        handle = request(name);
        handleLists[list][entry] = handle;
        if (handle < 1) {
            ShowErrorPopup(true, name, kFontNotGenerableText, "");
            // This changes the slot itself, so its later requests go straight to the default font
            // without another popup for the missing one.
            name = defaultFontName;
            handle = request(name);
            handleLists[list][entry] = handle;
        }
    }
    // Counts failed attempts as well. After a retry the count restarts from 0, so it becomes 1
    // here.
    ++handleCount;
    return handle;
}

// Only looks up and never creates: -1 means an argument out of range, 0 a handle not made yet.
int FontManager::FontHandleAt(int slot, int pixelSize, int outlineWidth, int antialiasMode) const {
    if (slot < 0 || slot >= kFontSlots || outlineWidth < 0 || outlineWidth > kMaxOutlineWidth || pixelSize < 0)
        return -1;
    const std::vector<int32_t>& list =
        handleLists[static_cast<size_t>(HandleListIndex(slot, outlineWidth, AntialiasColumn(antialiasMode)))];
    return static_cast<size_t>(pixelSize) < list.size() ? list[static_cast<size_t>(pixelSize)] : 0;
}

// Handles, count and lists are reset together, otherwise the lists would go on giving out deleted
// handles.
void FontManager::ClearCache() {
    platform::DeleteAllFontHandles();
    handleCount = 0;
    for (std::vector<int32_t>& list : handleLists) list.assign(kHandleListStartSize, 0);
}

// Returns true in every case, even for a slot out of range or a font that is not installed.
bool FontManager::SetSlotFontName(int slot, const std::string& name) {
    if (slot < 0 || slot >= kFontSlots) return true;
    const ScreenFontSlots screen = CurrentScreenFontSlots();
    const size_t k = static_cast<size_t>(slot);
    // A loaded save may hold fewer entries than there are slots.
    if (screen.fontSlotNames.size() <= k) screen.fontSlotNames.resize(k + 1);
    if (screen.fontSlotStates.size() <= k) screen.fontSlotStates.resize(k + 1, kFontSlotEmpty);
    if (slotFontNames.size() < static_cast<size_t>(kTextFontSlots)) slotFontNames.resize(kTextFontSlots);

    // The requested name is recorded even when the font is missing, and the state beside it tells
    // whether it is in use.
    screen.fontSlotNames[k] = name;
    if (!name.empty() && platform::IsFontInstalled(name, platform::kFontCharSetUtf8)) {
        screen.fontSlotStates[k] = kFontSlotInstalled;
        if (slot < kTextFontSlots)
            slotFontNames[k] = name;
        else
            screen.slot4FontName = name;
    } else {
        // An empty name also comes through here to get the fallback font, and its state is
        // corrected below.
        screen.fontSlotStates[k] = kFontSlotMissing;
        if (slot < kTextFontSlots) {
            // A text slot falls back to its name in the basic settings first, then to the default
            // font.
            const std::string& setting = TheBasicSettings.FontName(k);
            slotFontNames[k] = setting.empty() ? defaultFontName : setting;
        } else {
            screen.slot4FontName = defaultFontName;
        }
    }
    // Has to follow the branch above, which marked the empty name as missing.
    if (name.empty()) screen.fontSlotStates[k] = kFontSlotEmpty;
    // Handles made with the slot's old name would otherwise still be found under the same key.
    ClearCache();
    return true;
}
