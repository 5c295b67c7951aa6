/*
 * Sets up, saves and restores the record of screen, message, sound and input settings that the
 * running game reaches through CurrentScreenState. Construction has two stages, so that the global
 * record can exist before the values SetDefaults reads are ready. WriteSave and ReadSave go
 * through SaveDataCursor field by field in one shared order, and the reader leaves out what the
 * save's format version did not have yet. ApplyLoadedState then carries the loaded values over to
 * the platform and the language. The frame-skip mode follows the player's setting and not the
 * save; ApplyFrameSkip keeps the two in step.
 */
#include "state/screen_state.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/compiled_text.h"
#include "data/data_cursor.h"
#include "data/database.h"
#include "data/database_loading.h"
#include "platform/input.h"
#include "services/game_ini.h"
#include "services/sound_manager.h"

// Built with the BeforeStartUp form because SetDefaults reads globals of other files, whose
// initialisation order is not fixed, and writes through this very reference. The object is
// allocated and not deleted here, so it is still there while other globals are destroyed.
ScreenState& CurrentScreenState = *new ScreenState(ScreenState::BeforeStartUp{});

namespace {

constexpr int32_t kChoiceMarginPixels = 14;
constexpr int32_t kNoChoiceMargin = -999;
// Base font size by the game's own width.
constexpr int kWideScreenWidth = 800;
// Widths are compared as "at least": a game 700 wide uses the standard sizes and one 320 wide the
// small ones.
constexpr int kStandardScreenWidth = 640;
constexpr int32_t kWideBaseFontSize = 28;
constexpr int32_t kStandardBaseFontSize = 22;
constexpr int32_t kSmallBaseFontSize = 12;
constexpr int32_t kStandardRubyFontSize = 10;
constexpr int32_t kSmallRubyFontSize = 5;
// Message and keyboard-entry positions in tiles.
constexpr double kPauseCursorXTiles = 10.0;
constexpr double kPauseCursorYTiles = 4.3;
constexpr double kKeyboardTextXTiles = 4.7;
constexpr double kKeyboardTextYTiles = 12.5;
// Sound entries live in system database types 1 (BGM) and 2 (BGS).
constexpr int kBgmDatabaseType = 1;
constexpr int kBgsDatabaseType = 2;

// Save-format versions that introduced part B's items.
enum : int32_t {
    // Unlike the other values this one marks the end of a field: formats up to 96 carry an extra
    // integer that later ones lack. Existing saves depend on all these numbers, and changing one
    // shifts every field read after it.
    kLastFormatWithOldInt = 96,
    kFormatTextShadow = 98,
    kFormatTransition = 100,
    kFormatKeyConfig = 101,
    kFormatPartySpacing = 102,
    kFormatMessageTexts = 103,
    kFormatFrameCount = 104,
    kFormatVolumeCorrection = 106,
    kFormatSoundFiles = 108,
    kFormatLayerFiles = 109,
    kFormatFollowerSpeed = 110,
    kFormatReservedTexts = 119,
    kFormatCharacterOffset = 121,
    kFormatKeyboardAntialias = 122,
    kFormatRouteImmediate = 124,
    kFormatCompiledText = 125,
    kFormatRubyFontSize = 126,
    kFormatMapDrawMode = 128,
    kFormatPictureSharp = 129,
    kFormatSmoothZoom = 130,
    kFormatTilesNotSaved = 131,
    kFormatDiagonalSpeed = 132,
    kFormatPovInput = 134,
    kFormatStickInput = 136,
    kFormatFilters = 137,
    kFormatTitleAndFonts = 138,
    kFormatKeyEnables = 141,
    kFormatDirectInputLayout = 142,
};

// The value stored in a 16-bit field: pixel positions from tiles, truncated toward zero.
int16_t TilesToPixels(double tiles, int tileSize) {
    // Goes through 32 bits because converting a double straight to a type that cannot hold it is
    // undefined. With 32-pixel tiles 4.3 tiles are 137.6, stored as 137.
    return static_cast<int16_t>(static_cast<int32_t>(tiles * tileSize));
}

// The saved form of a music id: the ten temporary entries at the end of the type are saved as
// -3, since what they hold is only known from the file name saved beside it.
int32_t SavedMusicId(int32_t id, int databaseType) {
    // A type with fewer entries than the temporary ones would give a negative start, so it is held
    // at 0.
    const int first = std::max(0, SystemDatabase.DataCount(databaseType) - kTemporarySoundEntries);
    // With 50 entries the temporary ones start at 40: id 43 is saved as the marker and id 12 as
    // itself. Negative ids lie below any start and pass through unchanged.
    return id >= first ? kPlayedByFileId : id;
}

// --- Writing ------------------------------------------------------------------------------

void Put(SaveCursor& c, uint8_t v) {
    c.WriteUint8(v);
}
// The declared type of a field picks the overload and with it the number of bytes in the save.
// Changing a field from 16 to 32 bits therefore changes the save format.
void Put(SaveCursor& c, int16_t v) {
    c.WriteInt16(v);
}
void Put(SaveCursor& c, int32_t v) {
    c.WriteInt32(v);
}
// No count is written: the array's length is part of the format, and the reader relies on the same
// N.
template <typename T, size_t N>
void Put(SaveCursor& c, const std::array<T, N>& values) {
    for (T v : values) Put(c, v);
}
// The fold over the comma operator runs from left to right, so the order of the arguments is the
// order in the file.
template <typename... T>
void PutAll(SaveCursor& c, const T&... fields) {
    (Put(c, fields), ...);
}
// Takes pointers because an initializer list of strings would copy every text first.
void PutShortTexts(SaveCursor& c, std::initializer_list<const std::string*> texts) {
    for (const std::string* text : texts) c.WriteString16(*text);
}
// The count comes first, as GetLongTextList expects it.
void PutLongTextList(SaveCursor& c, const std::vector<std::string>& texts) {
    c.WriteInt32(static_cast<int32_t>(texts.size()));
    for (const std::string& text : texts) c.WriteString32(text);
}

// --- Reading ------------------------------------------------------------------------------

bool Get(SaveCursor& c, uint8_t& v) {
    return c.ReadUint8(v);
}
bool Get(SaveCursor& c, int16_t& v) {
    return c.ReadInt16(v);
}
bool Get(SaveCursor& c, int32_t& v) {
    return c.ReadInt32(v);
}
// Elements read before a failure keep their new values; the array is not put back.
template <typename T, size_t N>
bool Get(SaveCursor& c, std::array<T, N>& values) {
    for (T& v : values)
        if (!Get(c, v)) return false;
    return true;
}
// Reads the fields in order; stops at the first that is not there.
template <typename... T>
bool GetAll(SaveCursor& c, T&... fields) {
    // The && fold stops at the first failed read. The fields before it are already overwritten, so
    // a caller that gets false holds a partly loaded record.
    return (Get(c, fields) && ...);
}
// Short texts; older formats hold texts of the older compiled form, which `upgrade` brings up.
bool GetShortTexts(SaveCursor& c, std::initializer_list<std::string*> texts, bool upgrade = false) {
    for (std::string* text : texts) {
        // Read into a local first, so a text that cannot be read leaves the target as it was.
        std::string read;
        if (!c.ReadString16(read)) return false;
        *text = upgrade ? UpgradeCompiledText(std::move(read)) : std::move(read);
    }
    return true;
}
// A count and that many items: the vector grows to the count (never shrinks) and its first
// `count` entries are read. The count comes from the file, so it must fit the bytes left
// (`smallestItem` each) before anything is sized by it.
template <typename T, typename ReadItem>
bool GetList(SaveCursor& c, std::vector<T>& list, int64_t smallestItem, ReadItem readItem) {
    int32_t count = 0;
    // The check comes before any use of the count, so a damaged save cannot ask for a huge
    // allocation. A count of 1000 integers, for instance, needs 4000 bytes still to be there.
    if (!c.ReadInt32(count) || !c.FitsCount(count, smallestItem)) return false;
    // A list already longer than the count keeps its extra entries with their old values: 3 items
    // read into a list of 5 leave entries 3 and 4 untouched.
    if (list.size() < static_cast<size_t>(count)) {
        // The growth is charged to the cursor before the resize, so a refusal leaves the list at
        // its old size.
        if (!c.ChargeBlock(count, sizeof(T))) return false;
        list.resize(static_cast<size_t>(count));
    }
    for (int32_t i = 0; i < count; ++i)
        if (!readItem(list[static_cast<size_t>(i)])) return false;
    return true;
}
// Each text is counted as at least four bytes for the size check, since even an empty one takes
// that much.
bool GetLongTextList(SaveCursor& c, std::vector<std::string>& texts) {
    return GetList(c, texts, sizeof(int32_t), [&c](std::string& text) { return c.ReadString32(text); });
}
bool GetIntList(SaveCursor& c, std::vector<int32_t>& values) {
    return GetList(c, values, sizeof(int32_t), [&c](int32_t& v) { return c.ReadInt32(v); });
}

}  // namespace

// Does only what needs no settings from elsewhere: the interpreter is reset and the keys start
// enabled. All other fields keep their initial values until SetDefaults runs.
ScreenState::ScreenState(BeforeStartUp) {
    mainInterpreter.Reset(true);
    keyGroupEnables.fill(1);
    keyEnableTable.fill(1);
}

// Completes the first stage and then reads the game's settings, so it may be used only once these
// are loaded. It also reaches outside the new object, because SetDefaults applies the frame skip
// to the live record.
ScreenState::ScreenState() : ScreenState(BeforeStartUp{}) {
    SetDefaults();
}

// Depends on ScreenWidth, ScreenScale, TileSize, the frame-skip setting and the game data version,
// so a change to any of them takes effect only when this runs again. ReadSave leaves fields that
// an old save lacks as they are, so these defaults are what such a save ends up with.
void ScreenState::SetDefaults() {
    // The game's own width without the window scaling: 1280 at scale 2 is 640 and gets the
    // standard font sizes. The lower limit of 1 guards against dividing by zero.
    const int w = ScreenWidth / std::max(1, ScreenScale);
    const int t = TileSize;

    baseFontSize = w >= kWideScreenWidth       ? kWideBaseFontSize
                   : w >= kStandardScreenWidth ? kStandardBaseFontSize
                                               : kSmallBaseFontSize;

    frameCount = 0;
    seVolumeCorrection = bgsVolumeCorrection = bgmVolumeCorrection = 100;
    rubyFontSize = w >= kStandardScreenWidth ? kStandardRubyFontSize : kSmallRubyFontSize;
    characterOffsetY = 0;
    speedFactor = 1.0f;

    // These positions are stored in pixels but given in tiles, so they follow the tile size in
    // force at this moment.
    pauseCursorX = TilesToPixels(kPauseCursorXTiles, t);
    pauseCursorY = TilesToPixels(kPauseCursorYTiles, t);
    keyboardTextX = TilesToPixels(kKeyboardTextXTiles, t);
    keyboardTextY = TilesToPixels(kKeyboardTextYTiles, t);

    // The frame-skip mode acts on the live record (the speed factor of a record built for an
    // assignment stays 1.0; the outer loop and the load apply the mode again afterwards).
    frameSkipLevel = FrameSkipSetting;
    ApplyFrameSkip(FrameSkipSetting);

    nextPictureSharp = 0;
    fontThickness = 5;
    smoothZoom = 0;
    diagonalSpeedX = diagonalSpeedY = 100;

    SetFilter(kFilterReset, 0, 0, 0, 0);
    pictureStageHueType = mapStageHueType = 0;

    // Data from before the version that introduced the margin gets the marker -999 in place of a
    // width. Newer data gets 14 pixels divided by the scale, for example 7 at scale 2.
    choiceMarginX = choiceMarginY = TheBasicSettings.DataVersion() >= kChoiceMarginDataVersion
                                        ? kChoiceMarginPixels / std::max(1, ScreenScale)
                                        : kNoChoiceMargin;

    languageOverride = -1;
    titleBarText.clear();
    // Sets both lists to exactly one entry per font slot and empties them. Loading only grows a
    // list, so the slots are still all there when a save holds fewer names.
    fontSlotNames.assign(kFontSlotCount, std::string());
    fontSlotStates.assign(kFontSlotCount, 0);

    keyGroupEnables.fill(1);
    keyEnableTable.fill(1);
    deviceEnables.fill(1);
    directInputLayout = 1;
}

// Keeps an existing image, so it can be called whenever a filter may be needed. The image has the
// size of the screen at the time it is made.
void ScreenState::EnsureFilterScreen() {
    // Also when the handle went stale (every image of the kit released between games).
    if (!platform::IsImage(filterScreen))
        filterScreen.Reset(platform::MakeScreenImage(ScreenWidth, ScreenHeight, false));
}

// Writes the newest layout without any version test, so the save has to be marked with the newest
// format number. The order and the types must match ReadSave exactly. A new field belongs at the
// end, with its own format constant and a guarded read there.
bool ScreenState::WriteSave() const {
    SaveCursor& c = SaveDataCursor;
    PutAll(c, reservedByte1, reservedByte2, playTimeSeconds, reservedInt);
    PutAll(c, SavedMusicId(currentBgm, kBgmDatabaseType), SavedMusicId(currentBgs, kBgsDatabaseType));
    int32_t speedBits = 0;
    // Copies the bits of the float instead of converting its value, so 0.5 is not cut to 0.
    std::memcpy(&speedBits, &speedFactor, sizeof speedBits);
    PutAll(c, speedBits, frameSkipLevel);
    PutAll(c, faceNumber, messageWindowX, messageWindowY, choiceWindowX, choiceWindowY, choiceDecideSound,
           choiceCursorSound, choiceCancelSound, initialChoice);
    PutAll(c, toneCurrent, toneTarget, toneStart, toneFramesLeft, toneFramesTotal);
    PutAll(c, screenFlashColor, flashFramesLeft, flashFramesTotal);
    PutAll(c, baseFontSize, panoramaNumber, panoramaSpeedX, panoramaSpeedY, fogNumber, fogSpeedX, fogSpeedY, fogBlend,
           fogOpacity);
    PutAll(c, allowPlayerMove, heroShadow, directionRepeatFirstWait, directionRepeatNextWait);
    PutAll(c, pauseCursorX, pauseCursorY, keyboardTextX, keyboardTextY);
    PutAll(c, messageSpeed, pictureTextSpeed, messageWait, choiceWindowShown, scrollLocked);
    PutAll(c, textShadow, windowMouseInput, transitionKind, transitionFrames, transitionFlag);
    PutLongTextList(c, partyGraphics);
    // Written as a count and plain integers, the form that GetIntList reads back.
    c.WriteInt32(static_cast<int32_t>(followerShadows.size()));
    for (int32_t shadow : followerShadows) c.WriteInt32(shadow);
    PutAll(c, choiceCursorBlend, panoramaParallax, fogParallax, decideKeyRepeat, cancelKeyRepeat);
    PutAll(c, keyboardDecideKey, padDecideButton, keyboardCancelKey, padCancelButton, keyboardSubKey, padSubButton);
    PutAll(c, partySpacing);
    PutShortTexts(c, {&messagePrefix, &messageSuffix});
    PutAll(c, frameCount, bgmVolumeCorrection, bgsVolumeCorrection, seVolumeCorrection);
    c.WriteString16(bgmFileName);
    PutAll(c, bgmSettings);
    c.WriteString16(bgsFileName);
    PutAll(c, bgsSettings);
    PutShortTexts(c, {&panoramaImageName, &fogImageName});
    PutAll(c, mouseCursorShown, followersUsePlayerSpeed);
    // The order 1, 3, 2 is the order in the file, and ReadSave uses the same; sorting it on one
    // side would swap two texts.
    PutShortTexts(c, {&reservedText1, &reservedText3, &reservedText2});
    PutAll(c, characterOffsetY, keyboardTextAntialias, routeImmediate, rubyFontSize, mapDrawMode, nextPictureSharp,
           fontThickness, smoothZoom, mapTilesNotSaved);
    PutAll(c, diagonalSpeedX, diagonalSpeedY, heroCentreOffsetX, heroCentreOffsetY);
    PutAll(c, povDirectionInput, leftStickDirectionInput);
    PutAll(c, zoomOutExtendedMap, filtersOn, mapStageHueType, pictureStageHueType);
    PutAll(c, mapStageHsbTarget, mapStageBlurTarget, mapStageHsbFramesLeft, mapStageBlurFramesLeft,
           pictureStageHsbTarget, pictureStageBlurTarget, pictureStageHsbFramesLeft, pictureStageBlurFramesLeft);
    PutAll(c, mapStageHsbStart, mapStageBlurStart, mapStageHsbFramesTotal, mapStageBlurFramesTotal,
           pictureStageHsbStart, pictureStageBlurStart, pictureStageHsbFramesTotal, pictureStageBlurFramesTotal);
    PutAll(c, tileMaskUse, choiceMarginX, choiceMarginY, languageOverride);
    c.WriteString32(titleBarText);
    // Only the names of the font slots are saved; their states are not part of the record in the
    // file.
    PutLongTextList(c, fontSlotNames);
    PutAll(c, keyGroupEnables, keyEnableTable, deviceEnables, directInputLayout);
    return true;
}

// Returns false as soon as something is missing, and what was read up to then stays in the record.
// The caller must not go on with the record after a failure as if it were the old one.
bool ScreenState::ReadSave() {
    SaveCursor& c = SaveDataCursor;
    const int32_t v = SaveFormatVersion;
    // Read and dropped: the speed factor and the frame-skip mode come from the player's settings.
    int32_t speedBits = 0, savedFrameSkip = 0, oldInt = 0;

    // The music ids come back as saved, so a temporary sound arrives as the marker -3 and is
    // identified by the file name read further down.
    if (!GetAll(c, reservedByte1, reservedByte2, playTimeSeconds, reservedInt, currentBgm, currentBgs, speedBits,
                savedFrameSkip))
        return false;
    if (!GetAll(c, faceNumber, messageWindowX, messageWindowY, choiceWindowX, choiceWindowY, choiceDecideSound,
                choiceCursorSound, choiceCancelSound, initialChoice))
        return false;
    if (!GetAll(c, toneCurrent, toneTarget, toneStart, toneFramesLeft, toneFramesTotal, screenFlashColor,
                flashFramesLeft, flashFramesTotal))
        return false;
    if (!GetAll(c, baseFontSize, panoramaNumber, panoramaSpeedX, panoramaSpeedY, fogNumber, fogSpeedX, fogSpeedY,
                fogBlend, fogOpacity, allowPlayerMove, heroShadow, directionRepeatFirstWait, directionRepeatNextWait,
                pauseCursorX, pauseCursorY, keyboardTextX, keyboardTextY, messageSpeed, pictureTextSpeed, messageWait,
                choiceWindowShown))
        return false;
    // The old integer lies exactly between choiceWindowShown and scrollLocked, so it has to be
    // read here, though its value is not used, for the following fields to line up.
    if (v <= kLastFormatWithOldInt && !GetAll(c, oldInt)) return false;
    if (!GetAll(c, scrollLocked)) return false;
    if (v >= kFormatTextShadow && !GetAll(c, textShadow, windowMouseInput)) return false;
    // A save of format 100 reads this block and fails every later version test, so key settings,
    // file names, filters and the rest keep the values they had before the load.
    if (v >= kFormatTransition) {
        if (!GetAll(c, transitionKind, transitionFrames, transitionFlag) || !GetLongTextList(c, partyGraphics) ||
            !GetIntList(c, followerShadows) ||
            !GetAll(c, choiceCursorBlend, panoramaParallax, fogParallax, decideKeyRepeat, cancelKeyRepeat))
            return false;
    }
    if (v >= kFormatKeyConfig && !GetAll(c, keyboardDecideKey, padDecideButton, keyboardCancelKey, padCancelButton,
                                         keyboardSubKey, padSubButton))
        return false;
    if (v >= kFormatPartySpacing && !GetAll(c, partySpacing)) return false;
    // These two texts are read without the upgrade, unlike the layer image names and the reserved
    // texts below.
    if (v >= kFormatMessageTexts && !GetShortTexts(c, {&messagePrefix, &messageSuffix})) return false;
    if (v >= kFormatFrameCount && !GetAll(c, frameCount)) return false;
    if (v >= kFormatVolumeCorrection && !GetAll(c, bgmVolumeCorrection, bgsVolumeCorrection, seVolumeCorrection))
        return false;
    if (v >= kFormatSoundFiles) {
        if (!GetShortTexts(c, {&bgmFileName}) || !GetAll(c, bgmSettings) || !GetShortTexts(c, {&bgsFileName}) ||
            !GetAll(c, bgsSettings))
            return false;
    }
    // Applies to the texts of formats before 125. Since the layer names exist from 109 and the
    // reserved texts from 119, the upgrade matters for saves of 109 to 124 and 119 to 124.
    const bool upgrade = v < kFormatCompiledText;
    if (v >= kFormatLayerFiles &&
        (!GetShortTexts(c, {&panoramaImageName, &fogImageName}, upgrade) || !GetAll(c, mouseCursorShown)))
        return false;
    if (v >= kFormatFollowerSpeed && !GetAll(c, followersUsePlayerSpeed)) return false;
    if (v >= kFormatReservedTexts && !GetShortTexts(c, {&reservedText1, &reservedText3, &reservedText2}, upgrade))
        return false;
    if (v >= kFormatCharacterOffset && !GetAll(c, characterOffsetY)) return false;
    if (v >= kFormatKeyboardAntialias && !GetAll(c, keyboardTextAntialias)) return false;
    if (v >= kFormatRouteImmediate && !GetAll(c, routeImmediate)) return false;
    if (v >= kFormatRubyFontSize && !GetAll(c, rubyFontSize)) return false;
    if (v >= kFormatMapDrawMode && !GetAll(c, mapDrawMode)) return false;
    if (v >= kFormatPictureSharp && !GetAll(c, nextPictureSharp, fontThickness)) return false;
    if (v >= kFormatSmoothZoom && !GetAll(c, smoothZoom)) return false;
    if (v >= kFormatTilesNotSaved && !GetAll(c, mapTilesNotSaved)) return false;
    if (v >= kFormatDiagonalSpeed && !GetAll(c, diagonalSpeedX, diagonalSpeedY, heroCentreOffsetX, heroCentreOffsetY))
        return false;
    if (v >= kFormatPovInput && !GetAll(c, povDirectionInput)) return false;
    if (v >= kFormatStickInput && !GetAll(c, leftStickDirectionInput)) return false;
    // The order follows WriteSave: all targets, blurs and remaining frames of both stages come
    // first, then all starts and totals. Grouping them by stage would read values into the wrong
    // fields.
    if (v >= kFormatFilters) {
        if (!GetAll(c, zoomOutExtendedMap, filtersOn, mapStageHueType, pictureStageHueType, mapStageHsbTarget,
                    mapStageBlurTarget, mapStageHsbFramesLeft, mapStageBlurFramesLeft, pictureStageHsbTarget,
                    pictureStageBlurTarget, pictureStageHsbFramesLeft, pictureStageBlurFramesLeft) ||
            !GetAll(c, mapStageHsbStart, mapStageBlurStart, mapStageHsbFramesTotal, mapStageBlurFramesTotal,
                    pictureStageHsbStart, pictureStageBlurStart, pictureStageHsbFramesTotal,
                    pictureStageBlurFramesTotal))
            return false;
    }
    // Formats 138 to 140 hold this block but not the key enables after it, so for those saves the
    // keys stay as they were, which after SetDefaults means enabled.
    if (v >= kFormatTitleAndFonts) {
        if (!GetAll(c, tileMaskUse, choiceMarginX, choiceMarginY, languageOverride) || !c.ReadString32(titleBarText) ||
            !GetLongTextList(c, fontSlotNames))
            return false;
    }
    if (v >= kFormatKeyEnables && !GetAll(c, keyGroupEnables, keyEnableTable, deviceEnables)) return false;
    if (v >= kFormatDirectInputLayout && !GetAll(c, directInputLayout)) return false;
    return true;
}

// Meant for the time after a successful ReadSave: it carries into effect those loaded values that
// also live outside the record.
void ScreenState::ApplyLoadedState() {
    platform::SetMouseCursorVisible(mouseCursorShown != 0);
    // The value -1 means no override and leaves the language alone. It is tested first because it
    // would otherwise fall under "0 or less", which selects Japanese; anything above 0 selects
    // English.
    if (languageOverride != -1) SystemLanguage = languageOverride <= 0 ? kLanguageJapanese : kLanguageEnglish;
    // The filter image is not part of the save, so a loaded game with filters switched on needs it
    // made here.
    if (filtersOn != 0) EnsureFilterScreen();
}

namespace {

// The speed factor of each frame-skip mode: a frame is drawn when the sum reaches 1.
constexpr float kSpeedFactors[] = {1.0f, 0.5f, 0.25f};

}  // namespace

// Changes the live record whichever object the caller is working on. At factor 0.5 two steps bring
// the sum to 1, and at 0.25 it takes four.
void ApplyFrameSkip(int mode) {
    // The mode indexes the table of factors, so it is limited before use; the limited value is
    // also what gets stored.
    mode = std::clamp(mode, 0, 2);
    CurrentScreenState.SetSpeedFactor(kSpeedFactors[mode]);
    CurrentScreenState.frameSkipLevel = mode;
    // SetDefaults starts from this setting, so storing the mode here keeps the player's choice
    // when the record is set up again.
    FrameSkipSetting = mode;
}
