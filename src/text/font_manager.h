// The game's fonts: the default font name chosen for the game's language, the font name of each
// text font slot, and a cache of font handles by slot, outline width, antialias column and pixel
// size that every text drawn reuses; also the icon images of message text (icon_list.h) and the
// global values the text renderer reads. One instance, GameFonts, for the whole run.
//
// A handle once made stays in the cache until the cache is cleared: when more than
// kMaxHandlesBeforeClear handles were made, whenever a font name or the thickness setting changes,
// and after a screen reset. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/report_once.h"
#include "text/icon_list.h"

// Font slots 0 to 3 are the text slots chosen by the font escape of message text; slot 4 names
// the kit's default font and keeps its name in the screen state.
inline constexpr int kTextFontSlots = 4;
inline constexpr int kFontSlots = 5;
// Outline widths 0 to 9 and antialias columns 0 (plain) and 1 (smoothed) of a handle list.
inline constexpr int kMaxOutlineWidth = 9;
inline constexpr int kAntialiasColumns = 2;
inline constexpr int kHandleListsPerSlot = (kMaxOutlineWidth + 1) * kAntialiasColumns;
inline constexpr int kHandleListCount = kFontSlots * kHandleListsPerSlot;
// Entries each list gets at every clear, so that pixel sizes below it need no growing.
inline constexpr int kHandleListStartSize = 200;
// Handles made since the last clear beyond which the next request clears the whole cache.
inline constexpr int kMaxHandlesBeforeClear = 100;
// Antialias modes of a request: plain, smoothed, or the game's default mode.
inline constexpr int kAntialiasOff = 0;
inline constexpr int kAntialiasOn = 1;
inline constexpr int kAntialiasDefault = -1;
// Glyphs each font keeps, set before every request.
inline constexpr int kFontGlyphCacheChars = 170;
// The character format (code page) of all text: UTF-8.
inline constexpr int kCodePageUtf8 = 65001;
// Text scale percent: normal, and double-size text mode (glyphs made at half size, drawn at twice
// the zoom).
inline constexpr int kTextScaleNormal = 100;
inline constexpr int kTextScaleDouble = 200;
// The message of a font that cannot be made (not a catalogue text).
inline constexpr const char* kFontNotGenerableText = "This font was not generable.";
// Glyph failures reported: font name, font size, character.
using GlyphFailures = ReportOnceRecord<std::tuple<std::string, int, std::string>>;
// Distinct glyph failures kept per kind; texts built by events could otherwise grow the record
// without end, and each report already waits for a key.
inline constexpr size_t kMaxGlyphFailuresReported = 1000;

class FontManager {
public:
    // Kit font handles. List index = slot x kHandleListsPerSlot + outline width x 2 + antialias
    // column (HandleListIndex). Entry index = pixel size. 0: not made yet; any other value is the
    // kit's result for that request (a failed request leaves its failure value, below 1).
    std::vector<std::vector<int32_t>> handleLists = std::vector<std::vector<int32_t>>(kHandleListCount);
    // Font type for requests in the game's default antialias mode without / with an outline.
    int32_t plainFontType = 0;
    int32_t edgeFontType = 0;
    // Handles made since the last clear.
    int32_t handleCount = 0;
    // Character set per text slot; the platform's UTF-8 set after ChooseDefaultFont.
    std::array<int32_t, kTextFontSlots> slotCharsets{};
    // The antialias column of the game's default mode: 1 smoothed, 0 plain.
    int32_t defaultAntialias = 0;
    // The font name chosen for the game's language.
    std::string defaultFontName;
    // Font name of text slots 0 to 3 (empty before the first ChooseDefaultFont).
    std::vector<std::string> slotFontNames;
    // The icon images of message text.
    IconList icons;
    // kTextScaleNormal, or kTextScaleDouble in double-size text mode.
    int32_t textScalePercent = 0;
    // The code page the renderer measures characters in: kCodePageUtf8.
    int32_t charCodeFormat = 0;
    // The glyphs the text renderer has reported as unusable (their font cannot be used) and as not
    // drawn by the kit. Such a failure repeats in every frame the text is drawn, so each font,
    // size and character is shown once; a long text still names every character that fails.
    GlyphFailures glyphCheckFailures{kMaxGlyphFailuresReported};
    GlyphFailures glyphDrawFailures{kMaxGlyphFailuresReported};

    // Chooses the default font name for the game's language, sets up the slots from the basic
    // settings, makes the kit's default font that name, clears the cache and sets the antialias
    // mode and text scale from the text smoothing setting. Every outer-loop pass and the save
    // reader call it.
    void ChooseDefaultFont();
    // Makes sure the entry of (slot 0..3, outline width 0..9, the column of the antialias mode) at
    // the pixel size holds a handle, and returns that entry: the handle, or the failure value
    // stored for it. A font that cannot be made is retried once after clearing the cache, then
    // reported and made from the default font name. Slot and outline outside their ranges are
    // limited to them; a pixel size below 0 or above the platform's largest font makes nothing and
    // gives -1 (a size from a crafted text must not grow a list without bound).
    int GetFontHandle(int slot, int pixelSize, int thickness, int outlineWidth, int antialiasMode);
    // The entry for (slot, outline width, antialias mode) at a pixel size without making
    // anything: 0 when not made yet, -1 outside the lists.
    int FontHandleAt(int slot, int pixelSize, int outlineWidth, int antialiasMode) const;
    // Deletes every kit font handle, sets handleCount to 0 and gives every list
    // kHandleListStartSize entries of 0.
    void ClearCache();
    // Sets a slot's (0 to 4) font from a name an event or a loaded save gives; an empty or
    // uninstalled name falls back to the game's setting or the default name. Records the name and
    // its state in the screen state and clears the cache. Always true.
    bool SetSlotFontName(int slot, const std::string& name);

    // Notes a glyph failure of the font of text slot `slot` at font size `size`: true the first
    // time the three come together (the caller then reports it), false after that and once the
    // record is full.
    bool NoteGlyphFailure(GlyphFailures& failures, int slot, int size, std::string_view glyph) const;

    // The antialias column (0 or 1) of a request's mode.
    int AntialiasColumn(int antialiasMode) const;
    // The handle list of (slot, outline width, antialias column).
    static int HandleListIndex(int slot, int outlineWidth, int column) {
        return slot * kHandleListsPerSlot + outlineWidth * kAntialiasColumns + column;
    }
};

extern FontManager GameFonts;

// The screen state's font-slot fields that the font manager keeps: the name in effect for slot 4,
// and for slots 0 to 4 the name last set and its state (kFontSlotInstalled, kFontSlotMissing,
// kFontSlotEmpty), which a loaded save applies again.
inline constexpr int32_t kFontSlotInstalled = 1;
inline constexpr int32_t kFontSlotMissing = -1;
inline constexpr int32_t kFontSlotEmpty = 0;
struct ScreenFontSlots {
    std::string& slot4FontName;
    std::vector<std::string>& fontSlotNames;
    std::vector<int32_t>& fontSlotStates;
};
// The font-slot fields of the live screen state.
ScreenFontSlots CurrentScreenFontSlots();
