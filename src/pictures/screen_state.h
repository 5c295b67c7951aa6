// The saved screen and system state: the game speed factor, the main interpreter, the fields
// behind most numeric system variables (message, choice, keyboard-entry and key settings,
// panorama and fog, sound corrections, play time and frame counters), the texts put around every
// message, the screen tone and flash, the screen filters and the two screen captures, the
// font-slot overrides, a language override and a copy of the input-control state. One live
// instance, CurrentScreenState; every save snapshot holds another as its part B.
//
// Tone, flash, filters, captures, the speed factor and the key-enable copy are run by the
// operations in screen_effects.cpp; this file holds the record, its defaults, its copies and its
// save form.
//
// Kit handles (the filter screen, the capture soft images and graphs) have one owner: the record
// that made them. A copy gets none of them (-1), so that deleting a copy, such as a save
// snapshot, never deletes what the live record draws; an assignment releases the handles the
// target held, and a move hands them over.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/event_interpreter.h"
#include "map/game_character.h"
#include "platform/graphics.h"
#include "shell/key_config.h"
#include "shell/sound_record.h"

// A kit handle with one owner: a copy starts without a handle (-1), a move hands the handle
// over, and the owner deletes it through `Delete` when it takes another or goes. Reads as the
// int32 handle.
template <void (*Delete)(int)>
class OwnedKitHandle {
public:
    OwnedKitHandle() = default;
    OwnedKitHandle(const OwnedKitHandle&) {}
    OwnedKitHandle(OwnedKitHandle&& other) noexcept : value(std::exchange(other.value, -1)) {}
    OwnedKitHandle& operator=(const OwnedKitHandle& other) {
        if (this != &other) Reset();
        return *this;
    }
    OwnedKitHandle& operator=(OwnedKitHandle&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.value, -1));
        return *this;
    }
    ~OwnedKitHandle() { Reset(); }

    operator int32_t() const { return value; }
    // Deletes the handle held (if any) and holds `handle` instead.
    void Reset(int32_t handle = -1) {
        if (value != -1 && value != handle) Delete(value);
        value = handle;
    }

private:
    int32_t value = -1;
};
using OwnedImage = OwnedKitHandle<platform::DeleteImage>;
using OwnedSoftImage = OwnedKitHandle<platform::DeleteSoftImage>;

// The save format this program writes; part B readers compare older formats with the versions
// that introduced each item.
inline constexpr int32_t kScreenStateSaveFormat = 142;
// Font slots 0..4 (slot 4 is the keyboard-entry font).
inline constexpr int kFontSlotCount = 5;
// Input-control copy: two bytes for each of seven key groups, one byte per keyboard code
// 100..355, and the mouse and pad enables.
inline constexpr int kKeyGroupCount = 7;
inline constexpr int kKeyGroupEnableBytes = 2 * kKeyGroupCount;
inline constexpr int kKeyEnableTableBytes = 256;
inline constexpr int kDeviceEnableBytes = 2;
// Games from this data version on have choice-window margins (system variables 26, 27); older
// ones keep -999 (none).
inline constexpr int kChoiceMarginDataVersion = 230;
// Screen-filter stages as ApplyFilters takes them.
inline constexpr int kFilterStageTarget = 0;
inline constexpr int kFilterStageMap = 1;
inline constexpr int kFilterStagePicture = 2;
// Screen-filter kinds of SetFilter: -1 every filter off, then colour (relative or absolute hue)
// and blur of the map stage and of the picture stage. Other kinds change nothing but switch the
// filters on.
inline constexpr int kFilterReset = -1;
inline constexpr int kFilterMapHsbRelative = 1;
inline constexpr int kFilterMapHsbAbsolute = 2;
inline constexpr int kFilterMapBlur = 3;
inline constexpr int kFilterPictureHsbRelative = 6;
inline constexpr int kFilterPictureHsbAbsolute = 7;
inline constexpr int kFilterPictureBlur = 8;
// Capture kinds of CaptureScreen: the map capture, the full-screen capture, and the rebuild of
// both graphs after a screen reset.
inline constexpr int kCaptureMap = 1;
inline constexpr int kCaptureFull = 2;
inline constexpr int kCaptureRebuild = 99;

// The key configuration and the sound record are part of the screen state and travel with saved
// games (the key configuration's fields, from directionRepeatFirstWait to directInputLayout, carry
// the record's own names). The save form orders every field by itself, bases included.
struct ScreenState : KeyConfig, SoundRecord {
    // Game speed factor added to the frame accumulator each frame: 1.0, 0.5 or 0.25. Written to
    // saves, never read back.
    float speedFactor = 1.0f;
    // The interpreter of triggered map events, autorun common events and the reserved event.
    EventInterpreter mainInterpreter;
    uint8_t reservedByte1 = 0;
    uint8_t reservedByte2 = 0;
    // Play time in whole seconds (system variable 29) and the milliseconds counted in the running
    // second (written through 30; not saved).
    int32_t playTimeSeconds = 0;
    int32_t reservedInt = 0;
    int32_t playTimeMilliseconds = 0;
    // Update and drawn frames counted over the last second (31, 32; not saved).
    int32_t programFps = 0;
    int32_t drawFps = 0;
    // Message window: face graphic (0) and position (1, 2; -1 default placement); choice window
    // position (3, 4).
    int32_t faceNumber = 0;
    int32_t messageWindowX = -1;
    int32_t messageWindowY = -1;
    int32_t choiceWindowX = -1;
    int32_t choiceWindowY = -1;
    // Sound-effect entries of the choice window (17-19; -1 default).
    int32_t choiceDecideSound = -1;
    int32_t choiceCursorSound = -1;
    int32_t choiceCancelSound = -1;
    // Line the next choice starts on (7).
    int32_t initialChoice = 0;
    // Screen tone now drawn, the target and the start of the running change (R, G, B, each
    // -255..255), and the frames of the change (-1: none running).
    std::array<int16_t, 3> toneCurrent{0, 0, 0};
    std::array<int16_t, 3> toneTarget{0, 0, 0};
    std::array<int16_t, 3> toneStart{0, 0, 0};
    int16_t toneFramesLeft = -1;
    int16_t toneFramesTotal = -1;
    // Flash colour, each component stored plus 255, and the frames of the flash.
    std::array<int16_t, 3> screenFlashColor{0, 0, 0};
    int16_t flashFramesLeft = -1;
    int16_t flashFramesTotal = -1;
    // 1 when the last save-data load succeeded (24; not saved).
    int32_t loadResult = 0;
    // Frame-skip mode 0..2 (33). Written to saves, never read back.
    int32_t frameSkipLevel = 0;
    // Base font size of message text (8).
    int32_t baseFontSize = 22;
    // Panorama and fog: entry of system database type 13 (-1 none), scroll speeds, fog blend
    // (0 normal, 1 additive, 2 subtractive) and opacity (61-68).
    int32_t panoramaNumber = -1;
    int32_t panoramaSpeedX = 0;
    int32_t panoramaSpeedY = 0;
    int32_t fogNumber = -1;
    int32_t fogSpeedX = 0;
    int32_t fogSpeedY = 0;
    int32_t fogBlend = 0;
    int32_t fogOpacity = 255;
    // Shadow graphic of the player (36).
    int16_t heroShadow = 0;
    // Save slot last saved or loaded (25; not saved).
    int32_t currentSaveNumber = -1;
    // 1: the player and the map events' own movement go on while the main interpreter runs an
    // event (set by command 230, cleared by 231).
    uint8_t allowPlayerMove = 0;
    // Message wait cursor: centre x, and offset below messageWindowY (5, 6).
    int16_t pauseCursorX = 320;
    int16_t pauseCursorY = 137;
    // 0 while the screen is frozen: the frozen image is drawn in place of the map (not saved).
    uint8_t mapDrawnLive = 1;
    // Distance between followers in steps (37).
    int16_t partySpacing = 2;
    // Result of the last keyboard text entry: 1 open, 0 Enter, -1 cancelled (39; not saved).
    int32_t keyboardInputState = 0;
    // Position of the keyboard text entry (40, 41).
    int16_t keyboardTextX = 150;
    int16_t keyboardTextY = 400;
    // Characters per second of messages (9) and of string pictures (11); display wait (10).
    int32_t messageSpeed = 120;
    int32_t pictureTextSpeed = 1000000;
    int32_t messageWait = 1;
    // Choice window frame: 0 none, 1 fades in; other values keep the previous mode (14).
    uint8_t choiceWindowShown = 1;
    // 1 while the scroll command keeps the screen from following the player.
    int32_t scrollLocked = 0;
    // Text shadow (21) and mouse input of the message and choice windows (73).
    int32_t textShadow = 0;
    int32_t windowMouseInput = 0;
    // Transition of the transition-settings command: rule-image entry (0 and up), -2 the previous
    // rule, else a plain fade; its frames and option flag.
    int32_t transitionKind = -1;
    int32_t transitionFrames = 20;
    uint8_t transitionFlag = 0;
    // Character graphics of the player and the five followers as the party command stored them.
    std::vector<std::string> partyGraphics;
    // Shadow numbers of followers 1-5 (87-91); -1 the player's.
    std::vector<int32_t> followerShadows = std::vector<int32_t>(kFollowerCount, -1);
    // Choice cursor blend: the kit blend mode is this + 1 (22).
    int32_t choiceCursorBlend = 0;
    // Parallax values kept by the panorama and fog layers.
    int32_t panoramaParallax = 0;
    int32_t fogParallax = 0;
    // Frames updated, modulo 10,000,000 (28).
    int32_t frameCount = 0;
    // Texts put before and after every message shown (system strings 26, 27).
    std::string messagePrefix;
    std::string messageSuffix;
    // Image files of the panorama and the fog (system strings 30, 31).
    std::string panoramaImageName;
    std::string fogImageName;
    std::string reservedText1;
    std::string reservedText2;
    std::string reservedText3;
    // 1: followers take the player's move speed.
    uint8_t followersUsePlayerSpeed = 1;
    // Pixels added to the drawn y of every character sprite (49).
    int32_t characterOffsetY = 0;
    // Keyboard text smoothing: 0 none, 1 smoothed, plus 2 for an edge (42).
    int32_t keyboardTextAntialias = 1;
    // Non-zero: route steps do not wait and a route set by command starts at once (50).
    int32_t routeImmediate = 0;
    // Font size of ruby text (23).
    int32_t rubyFontSize = 10;
    // 1: the tile layers are drawn through the row-run drawing path (121).
    int32_t mapDrawMode = 0;
    // Map-setting table, parallel vectors filled by the extended system command (not saved).
    std::vector<std::string> mapSettingFiles;
    std::vector<int32_t> mapSettingFirst;
    std::vector<int32_t> mapSettingSecond;
    std::vector<int32_t> mapSettingImageSizes;
    // 1: pictures shown from now on are scaled without smoothing (123).
    int32_t nextPictureSharp = 0;
    // 1: the zoomed map and events are drawn smoothed (122).
    int32_t smoothZoom = 0;
    // Font thickness 1..10 (125).
    int32_t fontThickness = 5;
    // 1: save data leaves out the map's tiles (127).
    int32_t mapTilesNotSaved = 0;
    // Diagonal speeds of events in percent (129, 130) and the correction of the screen centre on
    // the player (131, 132).
    int32_t diagonalSpeedX = 100;
    int32_t diagonalSpeedY = 100;
    int32_t heroCentreOffsetX = 0;
    int32_t heroCentreOffsetY = 0;
    std::vector<int32_t> mapSettingThird;
    std::vector<int32_t> mapSettingFourth;
    // 1: a zoomed-out map is drawn beyond its normal visible range (139).
    int32_t zoomOutExtendedMap = 1;
    // Off-screen graph the screen filters draw into (kit handle, owned; not saved).
    OwnedImage filterScreen;
    // 1 while screen filters are in use; hue types of the colour filters (0 relative, 1 absolute).
    int32_t filtersOn = 0;
    int32_t mapStageHueType = 0;
    int32_t pictureStageHueType = 0;
    // Map stage: colour filter (hue, saturation, brightness) and blur strength, each with target,
    // start, frames left and total.
    std::array<int32_t, 3> mapStageHsbTarget{0, 0, 0};
    std::array<int32_t, 3> mapStageHsbStart{0, 0, 0};
    int32_t mapStageBlurTarget = 0;
    int32_t mapStageBlurStart = 0;
    int32_t mapStageHsbFramesLeft = 0;
    int32_t mapStageHsbFramesTotal = 0;
    int32_t mapStageBlurFramesLeft = 0;
    int32_t mapStageBlurFramesTotal = 0;
    // Picture stage, likewise.
    std::array<int32_t, 3> pictureStageHsbTarget{0, 0, 0};
    std::array<int32_t, 3> pictureStageHsbStart{0, 0, 0};
    int32_t pictureStageBlurTarget = 0;
    int32_t pictureStageBlurStart = 0;
    int32_t pictureStageHsbFramesLeft = 0;
    int32_t pictureStageHsbFramesTotal = 0;
    int32_t pictureStageBlurFramesLeft = 0;
    int32_t pictureStageBlurFramesTotal = 0;
    // Captures: soft images holding the last map and full-screen capture, the graphs made from
    // them (drawn by pictures named "<MAP_SCREENSHOT>" and "<SCREENSHOT>"), the requests and the
    // taken-this-frame flags. Kit handles owned by this record; none of this is saved.
    OwnedSoftImage mapCaptureImage;
    OwnedSoftImage fullCaptureImage;
    OwnedImage mapCaptureGraph;
    OwnedImage fullCaptureGraph;
    int32_t mapCaptureRequest = 0;
    int32_t fullCaptureRequest = 0;
    int32_t fullCapturedThisFrame = 0;
    int32_t mapCapturedThisFrame = 0;
    // 1: the tile layers are drawn through the mask screen.
    int32_t tileMaskUse = 0;
    // Margins of the choice window (26, 27).
    int32_t choiceMarginX = 14;
    int32_t choiceMarginY = 14;
    // Text that replaces the window title (system string 60).
    std::string titleBarText;
    // Font names set for the font slots 0-4, the name in effect for slot 4 (not saved), and per
    // slot 1 installed and in use, -1 not installed, 0 no name (not saved).
    std::vector<std::string> fontSlotNames = std::vector<std::string>(kFontSlotCount);
    std::string slot4FontName;
    std::vector<int32_t> fontSlotStates = std::vector<int32_t>(kFontSlotCount, 0);
    // Language the system variable set (0 Japanese, 1 English); -1 none.
    int32_t languageOverride = -1;
    // Copy of the input-control state: general then player enable of the key groups decide,
    // cancel, sub, down, left, right, up; one byte per keyboard code (entry c - 100 for code c);
    // the mouse and pad enables.
    std::array<uint8_t, kKeyGroupEnableBytes> keyGroupEnables;
    std::array<uint8_t, kKeyEnableTableBytes> keyEnableTable;
    std::array<uint8_t, kDeviceEnableBytes> deviceEnables{1, 1};

    // The constructor's values, then SetDefaults. Copies take every field but the kit handles
    // (see the top of this file).
    ScreenState();
    // The live instance, made before main: the constructor's values only, since start-up sets
    // the defaults once the screen is known.
    struct BeforeStartUp {};
    explicit ScreenState(BeforeStartUp);

    // The values that depend on the screen, the settings and the data version; the filters, the
    // font slots and the input-control copy reset. Other fields keep their values.
    void SetDefaults();
    // Makes the filter screen (ScreenWidth x ScreenHeight, no alpha) when there is none.
    void EnsureFilterScreen();

    // Part B of a save: writes the record at SaveDataCursor's position (in its count-only pass
    // the position moves by the same amount). Always true.
    bool WriteSave() const;
    // Reads part B of format SaveFormatVersion into this record: only the record changes. False
    // (cursor's overrun flag set) when the data ends early or holds a count it cannot; fields read
    // before keep the values read.
    bool ReadSave();
    // Applies a record that a save load has just read into CurrentScreenState to the running
    // program: the mouse pointer's visibility, SystemLanguage from the language override, and
    // the filter screen while filters are on.
    void ApplyLoadedState();

    // --- screen_effects.cpp ----------------------------------------------------------------
    // The game speed factor: 1.0, 0.5 or 0.25 by frame-skip mode (set by ApplyFrameSkip only).
    float SpeedFactor() const { return speedFactor; }
    void SetSpeedFactor(float factor) { speedFactor = factor; }
    // Starts a change of the tone to (r, g, b) over `frames`.
    void StartTone(int r, int g, int b, int frames);
    // Starts a flash of colour (r, g, b) that fades out over `frames`.
    void StartFlash(int r, int g, int b, int frames);
    // One frame of tone, flash and filter changes; clears the taken-this-frame flags.
    void Update();
    // With `reset` the draw brightness becomes full again. Otherwise the subtractive pass lowers
    // the brightness by the negative components (the brightness also goes to `out` when given),
    // and the additive pass adds the positive components over the screen and leaves the additive
    // blend mode set.
    void ApplyTone(bool additivePass, bool reset, int* out = nullptr);
    // Draws the running flash over the whole screen (leaves the alpha blend mode set).
    void DrawFlash();
    // Sets (kinds 1-3, 6-8) or resets (-1) a screen filter; `frames` 0 applies it at once.
    void SetFilter(int kind, int a, int b, int c, int frames);
    // Stage 0 chooses the draw target, 1 filters the map stage, 2 filters the picture stage and
    // brings the filter screen to the back buffer.
    void ApplyFilters(int stage);
    // Kind 1 takes the map capture when one is due, 2 the full-screen capture when requested, 99
    // makes both graphs again after a screen reset. 1 when a capture was taken.
    int CaptureScreen(int kind);
    // Copies the input-control enables into the record (before a save) and back (after a load).
    void StoreKeyEnables();
    void RestoreKeyEnables() const;
};

// The live record. It is never destroyed (the kit it holds handles of goes first at exit); the
// outer loop and an applied load replace it by assigning a fresh record.
extern ScreenState& CurrentScreenState;
