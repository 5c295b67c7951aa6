/*
 * Gives events numbered access to the engine: system numbers and system strings that are read and
 * written by index. A number is first checked against the range and the fixed answers, then looked
 * up in a table of plain screen-state fields, and otherwise handled by the switches in ReadSpecial
 * and WriteSpecial, which also reach sound, window, input, map and download state. Numbers work on
 * the screen state that the store points to, which need not be the live one, while strings work on
 * the live state. Clock settings, the free text and the clipboard answer are kept in Session,
 * outside any screen state.
 */
#include "interpreter/system_variables.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "interpreter/character_access.h"
#include "interpreter/variable_store.h"
#include "map/backdrop_layer.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/window_modes.h"
#include "services/download.h"
#include "services/game_ini.h"
#include "services/game_random.h"
#include "services/input_state.h"
#include "services/key_config.h"
#include "services/loading_screen.h"
#include "services/sound_kit.h"
#include "services/sound_loading.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "text/font_manager.h"

namespace {

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Numbers that read -1 and ignore writes (besides every n above kLastSystemNumber), and those
// that read 0.
constexpr int kUnusedNumbers[] = {34,  38,  58,  86,  92,  93,  94,  99,  103, 106, 107,
                                  109, 124, 126, 128, 133, 136, 140, 142, 143, 144, 145};
// Writes to these fall through to the default case of WriteSpecial and change nothing.
constexpr int kZeroNumbers[] = {113, 114};
// The window title is built again at the next drawn frame from this overlay mode (as the F9 key
// does).
constexpr int kInfoDisplayRefreshTitle = -10;

// --- Plain fields of the screen state ------------------------------------------------------

// A field of the screen state that reads as it is and stores the written value clamped to
// low..high. Fields of the live screen state ignore the store; read-only ones ignore writes.
struct FieldRule {
    int n;
    // A rule sets exactly one of the three field pointers. ReadField and WriteField take the first
    // that is not null and use field8 without a test, so a rule with none of them would go through
    // a null member pointer.
    int32_t ScreenState::*field32 = nullptr;
    int16_t ScreenState::*field16 = nullptr;
    uint8_t ScreenState::*field8 = nullptr;
    // The limits apply to 32-bit fields; the narrower ones cut the value to their width instead.
    int32_t low = kIntMin;
    int32_t high = kIntMax;
    bool live = false;
    bool readOnly = false;
};

// Without limits the clamp spans the whole 32-bit range and lets every value through.
constexpr FieldRule Int(int n, int32_t ScreenState::*field, int32_t low = kIntMin, int32_t high = kIntMax) {
    return {.n = n, .field32 = field, .low = low, .high = high};
}
constexpr FieldRule LiveInt(int n, int32_t ScreenState::*field, int32_t low = kIntMin, int32_t high = kIntMax) {
    return {.n = n, .field32 = field, .low = low, .high = high, .live = true};
}
constexpr FieldRule ReadOnlyInt(int n, int32_t ScreenState::*field) {
    return {.n = n, .field32 = field, .readOnly = true};
}
// 16-bit fields store the low 16 bits and read back sign-extended.
constexpr FieldRule Short(int n, int16_t ScreenState::*field) {
    // Writing 40000 to number 5 therefore reads back as -25536.
    return {.n = n, .field16 = field};
}
// An 8-bit field that stores the low 8 bits and reads back sign-extended.
constexpr FieldRule SignedByte(int n, uint8_t ScreenState::*field) {
    // Writing 200 to number 14 therefore reads back as -56.
    return {.n = n, .field8 = field};
}

// The table is searched before the switches, so a number listed here never reaches ReadSpecial or
// WriteSpecial, and a second row with the same number would never be found. A limit acts on writes
// alone: writing 0 to number 15 stores 1, while a field that already holds 0 still reads as 0.
constexpr FieldRule kFieldRules[] = {
    Int(0, &ScreenState::faceNumber),
    Short(5, &ScreenState::pauseCursorX),
    Short(6, &ScreenState::pauseCursorY),
    Int(7, &ScreenState::initialChoice),
    Int(8, &ScreenState::baseFontSize),
    Int(9, &ScreenState::messageSpeed),
    Int(10, &ScreenState::messageWait),
    Int(11, &ScreenState::pictureTextSpeed),
    SignedByte(14, &ScreenState::choiceWindowShown),
    Int(15, &ScreenState::directionRepeatFirstWait, 1),
    Int(16, &ScreenState::directionRepeatNextWait, 1),
    Int(17, &ScreenState::choiceDecideSound),
    Int(18, &ScreenState::choiceCursorSound),
    Int(19, &ScreenState::choiceCancelSound),
    LiveInt(21, &ScreenState::textShadow),
    LiveInt(22, &ScreenState::choiceCursorBlend, 0, 3),
    LiveInt(23, &ScreenState::rubyFontSize, 0),
    ReadOnlyInt(24, &ScreenState::loadResult),
    Int(25, &ScreenState::currentSaveNumber),
    Int(28, &ScreenState::frameCount),
    Int(29, &ScreenState::playTimeSeconds),
    ReadOnlyInt(31, &ScreenState::programFps),
    ReadOnlyInt(32, &ScreenState::drawFps),
    Short(36, &ScreenState::heroShadow),
    Short(37, &ScreenState::partySpacing),
    ReadOnlyInt(39, &ScreenState::keyboardInputState),
    Short(40, &ScreenState::keyboardTextX),
    Short(41, &ScreenState::keyboardTextY),
    Int(42, &ScreenState::keyboardTextAntialias, 0, 3),
    Int(49, &ScreenState::characterOffsetY),
    Int(50, &ScreenState::routeImmediate),
    Int(59, &ScreenState::decideKeyRepeat),
    Int(60, &ScreenState::cancelKeyRepeat),
    Int(62, &ScreenState::fogSpeedX),
    Int(63, &ScreenState::fogSpeedY),
    Int(64, &ScreenState::fogBlend),
    Int(65, &ScreenState::fogOpacity),
    Int(67, &ScreenState::panoramaSpeedX),
    Int(68, &ScreenState::panoramaSpeedY),
    Int(73, &ScreenState::windowMouseInput),
    Int(102, &ScreenState::seVolumeCorrection, 0),
    Int(121, &ScreenState::mapDrawMode),
    Int(122, &ScreenState::smoothZoom, 0, 1),
    Int(123, &ScreenState::nextPictureSharp, 0, 1),
    Int(127, &ScreenState::mapTilesNotSaved, 0, 1),
    Int(129, &ScreenState::diagonalSpeedX, 0, 10000),
    Int(130, &ScreenState::diagonalSpeedY, 0, 10000),
    Int(131, &ScreenState::heroCentreOffsetX, -99999, 99999),
    Int(132, &ScreenState::heroCentreOffsetY, -99999, 99999),
    Int(139, &ScreenState::zoomOutExtendedMap, 0, 1),
    Int(146, &ScreenState::directInputLayout, 0, 1),
};

const FieldRule* FindFieldRule(int n) {
    for (const FieldRule& rule : kFieldRules)
        if (rule.n == n) return &rule;
    // Null sends the caller on to the numbers with rules of their own.
    return nullptr;
}

bool Listed(const int* first, const int* last, int n) {
    return std::find(first, last, n) != last;
}

int ReadField(const FieldRule& rule, const ScreenState& s) {
    if (rule.field32) return s.*rule.field32;
    if (rule.field16) return s.*rule.field16;
    // The field is unsigned, so the cast is what turns a stored 255 back into -1.
    return static_cast<int8_t>(s.*rule.field8);
}

void WriteField(const FieldRule& rule, ScreenState& s, int value) {
    // The write ends here silently; having a rule, the number is not passed on to WriteSpecial
    // either.
    if (rule.readOnly) return;
    if (rule.field32)
        s.*rule.field32 = std::clamp(value, rule.low, rule.high);
    else if (rule.field16)
        s.*rule.field16 = static_cast<int16_t>(value);
    else
        s.*rule.field8 = static_cast<uint8_t>(value);
}

// --- Values that last for the run ---------------------------------------------------------

struct RunValues {
    // Clock mode (1 UTC, else local time) and the offset in seconds added first (75, 83).
    int32_t clockMode = 0;
    int32_t clockOffset = 0;
    // The free text slot (string 51), the text last written to the clipboard string (57), and
    // the player's answer to the game's clipboard request.
    std::string freeText;
    // This is also what string 57 reads while ClipBoard_Use is 0 or below.
    std::string clipboardWritten;
    // Once the game has written string 57, the clipboard may equal its start text by the game's
    // own doing, so ReadClipboard stops hiding that text.
    bool clipboardWrittenOnce = false;
    bool clipboardAsked = false;
    bool clipboardRefused = false;
};
// Being outside ScreenState, these values are the same whichever state a store points to.
RunValues Session;

// --- Numbers with their own rules ----------------------------------------------------------

// The screen that the map scroll and the default window places reckon with, in tiles, and the
// display's quarter pixels per pixel.
constexpr int64_t kScreenTilesAcross = 20;
// The odd count makes half a screen 7.5 tiles, which is why the scroll code compares doubled
// values or uses doubles for the vertical axis.
constexpr int64_t kScreenTilesDown = 15;
constexpr int64_t kQuarterPixels = 4;
// The default choice-window y in game pixels at scale 1.
constexpr int kDefaultChoiceWindowY = 170;

// The fixed positions that -1 stores into the message and choice window positions (1 to 4).
int DefaultWindowPosition(int n) {
    // With 16-pixel tiles, numbers 1 to 3 give 8, 152 and 160. Number 4 depends on the screen
    // scale instead of the tile size: 170 at scale 1, 85 at scale 2.
    switch (n) {
        case 1:
            return TileSize / 2;
        case 2:
            return TileSize * 19 / 2;  // the whole part of TileSize x 9.5
        case 3:
            return TileSize * 10;
        default:
            return kDefaultChoiceWindowY / std::max(1, ScreenScale);
    }
}

// Reading and writing share this mapping, so both reach the same field. Callers pass 1 to 4; the
// default stands for 4.
int32_t ScreenState::*WindowPositionField(int n) {
    switch (n) {
        case 1:
            return &ScreenState::messageWindowX;
        case 2:
            return &ScreenState::messageWindowY;
        case 3:
            return &ScreenState::choiceWindowX;
        default:
            return &ScreenState::choiceWindowY;
    }
}

// Map scroll in pixels, read (104 x, 105 y). The display position wraps by the map's size; a map
// without size (width or height 0) gives the display position as it is.
int ReadMapScroll(bool vertical) {
    // Sizes are multiplied in 64 bits so that a large map cannot overflow before the result is
    // narrowed.
    const int64_t t = TileSize;
    const int64_t tiles = vertical ? CurrentMap.Height() : CurrentMap.Width();
    const int64_t span = tiles * t;
    int64_t pos = (vertical ? CurrentMap.displayY : CurrentMap.displayX) / kQuarterPixels;
    // This return also guards the remainder below against a division by zero, and the loop after
    // it against a step of zero that would never end.
    if (span <= 0) return static_cast<int>(pos);
    // On a map 40 tiles wide with 16-pixel tiles the span is 640 and the limit 480. A display
    // position of 2400 is 600 pixels, beyond the limit, and so reads as -40. On a map smaller than
    // half a screen the limit is negative and one subtraction may not be enough, hence the loop.
    pos %= span;
    // Beyond the last place where a whole screen fits (half a screen before the end) the wrapped
    // map shows its start again. Compared in halves to stay with whole numbers.
    const int64_t screenTiles = vertical ? kScreenTilesDown : kScreenTilesAcross;
    while (2 * pos > (2 * tiles - screenTiles) * t) pos -= span;
    return static_cast<int>(pos);
}

// Map scroll, write: the display position in quarter pixels within what the map allows.
void WriteMapScroll(bool vertical, int value) {
    const int64_t t = TileSize;
    const int64_t v = value;
    int64_t pixels = 0;
    if (!vertical) {
        const int64_t w = CurrentMap.Width();
        const int64_t halfScreen = kScreenTilesAcross / 2;
        // A looping map may scroll half a screen before its start. With 40 tiles of 16 pixels, x
        // is held to -159..480, a range that ReadMapScroll gives back unchanged.
        if (CurrentMap.loopX != 0) {
            pixels = std::min(std::max(v, 1 - halfScreen * t), (w - halfScreen) * t);
        } else {
            // Without a loop the view stays inside the map: 30 tiles of 16 pixels allow 0 to 160.
            // A map narrower than the screen makes the limit negative and is held at 0.
            const int64_t high = (w - kScreenTilesAcross) * t;
            pixels = high < 0 ? 0 : std::min(std::max(v, int64_t{0}), high);
        }
        // The clamp comes after the multiplication, in 64 bits, so that the stored quarter pixels
        // fit the 32-bit field.
        CurrentMap.displayX = static_cast<int32_t>(std::clamp<int64_t>(pixels * kQuarterPixels, kIntMin, kIntMax));
    } else {
        const int64_t h = CurrentMap.Height();
        const double halfScreen = static_cast<double>(kScreenTilesDown) / 2;
        if (CurrentMap.loopY != 0) {
            // Half a screen is 7.5 tiles here. With 16-pixel tiles and 30 rows the range is -121
            // to 361, which includes one extra pixel at each end.
            const int64_t low = -static_cast<int64_t>(halfScreen * static_cast<double>(t)) - 1;
            const int64_t high =
                static_cast<int64_t>((static_cast<double>(h) - halfScreen) * static_cast<double>(t) + 1);
            pixels = std::min(std::max(v, low), high);
        } else {
            // The limit lies one pixel past the last place where a whole screen fits: 20 rows of
            // 16 pixels give 81. A map with fewer than 15 rows is held at 0.
            const int64_t high = (h - kScreenTilesDown) * t + 1;
            pixels = high < 0 ? 0 : std::min(std::max(v, int64_t{0}), high);
        }
        CurrentMap.displayY = static_cast<int32_t>(std::clamp<int64_t>(pixels * kQuarterPixels, kIntMin, kIntMax));
    }
}

// The calendar clock (76 to 82).
int ReadClock(int n) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    // The daylight-saving flag is taken from the local time now, before the offset and the clock
    // mode come into play. By the C standard it is negative when the information is not available.
    if (n == 76) {
        localtime_r(&now, &parts);
        return parts.tm_isdst;
    }
    // The offset is added before the time is split, so it carries into the date: 3600 at 23:30 on
    // 31 December gives the next year, month 1, day 1.
    now += static_cast<std::time_t>(Session.clockOffset);
    if (Session.clockMode == 1)
        gmtime_r(&now, &parts);
    else
        localtime_r(&now, &parts);
    switch (n) {
        case 77:
            // tm_year counts from 1900 and tm_mon from 0, hence the additions here and in the next
            // case.
            return parts.tm_year + 1900;
        case 78:
            return parts.tm_mon + 1;
        case 79:
            return parts.tm_mday;
        case 80:
            return parts.tm_hour;
        case 81:
            return parts.tm_min;
        default:
            return parts.tm_sec;
    }
}

// 0 for 320 x 240, 1 for 640 x 480, 2 for 800 x 600, -1 for any other game size.
int ScreenSizeCode() {
    const int w = TheBasicSettings.ScreenWidthSetting();
    const int h = TheBasicSettings.ScreenHeightSetting();
    if (w == 320 && h == 240) return 0;
    if (w == 640 && h == 480) return 1;
    if (w == 800 && h == 600) return 2;
    return -1;
}

// Shows or hides the pointer by system variable 74 while the window is active and the pointer
// lies on it, else shows it.
void ApplyPointerVisibility() {
    const bool onWindow = platform::IsWindowActive() && TheInputState.mouseRawY >= 0;
    platform::SetMouseCursorVisible(onWindow ? CurrentScreenState.mouseCursorShown != 0 : true);
}

// The volume of the playing BGM or BGS (95, 97): a short fade to value x the volume correction.
void SetMusicVolume(bool bgs, int value) {
    // The variable has the same name as its type and hides it, so the type needs the word struct
    // here.
    struct SoundManager& sound = SoundManager;
    int32_t& fadeLeft = bgs ? sound.bgsFadeLeft : sound.bgmFadeLeft;
    int32_t& fadeTotal = bgs ? sound.bgsFadeTotal : sound.bgmFadeTotal;
    int32_t& volume = bgs ? sound.bgsVolume : sound.bgmVolume;
    constexpr int kVolumeChangeSteps = 3;
    // A negative count means that no fade is set up, so a new one of three steps starts; a fade
    // already set up keeps its length. The old volume is copied as the start of the fade before
    // the last line overwrites it with the target. The value as written is kept in the settings,
    // where 95 and 97 read it, and in the entry volume, from which RetargetMusicCorrection
    // computes again.
    if (fadeLeft < 0) fadeLeft = fadeTotal = kVolumeChangeSteps;
    (bgs ? sound.bgsStartVolume : sound.bgmStartVolume) = volume;
    (bgs ? CurrentScreenState.bgsSettings : CurrentScreenState.bgmSettings)[kSoundSettingVolume] = value;
    (bgs ? SoundManager::pass.bgsEntryVolume : SoundManager::pass.bgmEntryVolume) = value;
    volume = ScalePercent(value, bgs ? CurrentScreenState.bgsVolumeCorrection : CurrentScreenState.bgmVolumeCorrection);
}

// The tempo of the playing BGM or BGS in percent (96, 98). A tempo below 1 plays at 1 %.
void SetMusicTempo(bool bgs, int value) {
    struct SoundManager& sound = SoundManager;
    (bgs ? sound.bgsPitch : sound.bgmPitch) = value;
    // The pitch was stored as written, so 96 and 98 read back a 0 or a negative value even though
    // the sound is played at 1 %.
    const int tempo = std::max(value, 1);
    if (!bgs && sound.currentIsMidi != 0) {
        // The MIDI call takes a factor, not a percentage: a tempo of 120 is passed as 1.2.
        ActiveSoundKit.midiSetTempo(static_cast<float>(tempo * 0.01));
        return;
    }
    const int handle = bgs ? sound.currentBgs : sound.currentBgm;
    const auto base = sound.loadFrequency.find(handle);
    // Without a playing sound or a known load frequency there is nothing to scale. The tempo is
    // applied to the frequency noted at loading rather than to the present one, so repeated writes
    // do not add up: a 44100 Hz sound at 150 is set to 66150 however often 150 is written.
    if (handle == 0 || base == sound.loadFrequency.end() || base->second <= 0) return;
    ActiveSoundKit.setFrequency(handle, std::max(1, ScalePercent(base->second, tempo)));
}

// The volume correction of BGM or BGS (100, 101) as it acts on the playing sound.
void RetargetMusicCorrection(bool bgs, int value) {
    struct SoundManager& sound = SoundManager;
    int32_t& fadeLeft = bgs ? sound.bgsFadeLeft : sound.bgmFadeLeft;
    int32_t& fadeTotal = bgs ? sound.bgsFadeTotal : sound.bgmFadeTotal;
    int32_t& volume = bgs ? sound.bgsVolume : sound.bgmVolume;
    // A fade already set up keeps its steps and just gets a new target; otherwise a fade of one
    // step is marked as having none left.
    if (fadeLeft < 0) {
        fadeTotal = 1;
        fadeLeft = 0;
    }
    (bgs ? sound.bgsStartVolume : sound.bgmStartVolume) = volume;
    // The target comes from the uncorrected entry volume, because the present volume already
    // contains the old correction. With an entry volume of 80, corrections of 50 and then 100 give
    // 40 and then 80; scaling the present volume would leave it at 40.
    volume = ScalePercent(bgs ? SoundManager::pass.bgsEntryVolume : SoundManager::pass.bgmEntryVolume, value);
}

// The window's size in percent of the game screen (137).
void SetWindowSize(int value) {
    // The lower bound of 25 is applied before the display limit, so a very small work area can
    // still bring the result below it. For a 640 x 480 game on a work area of 1920 x 1040 the
    // limits are 300 and 216, so a written 500 becomes 216. When a size is unknown, the lower
    // bound alone applies.
    int64_t percent = std::max(value, 25);
    const platform::ScreenRect area = platform::DisplayWorkArea(platform::WindowDisplay());
    if (area.width > 0 && area.height > 0 && ScreenWidth > 0 && ScreenHeight > 0)
        percent =
            std::min({percent, int64_t{100} * area.width / ScreenWidth, int64_t{100} * area.height / ScreenHeight});
    platform::RestoreWindow();
    // Setting a rate 0.01 higher first makes the second call a real change even when the window
    // already had the wanted rate.
    platform::SetWindowSizeRate(static_cast<double>(percent) / 100.0 + 0.01);
    platform::SetWindowSizeRate(static_cast<double>(percent) / 100.0);
}

// The screen mode (138): 0 a window, 1 a maximised window, 2 the full screen.
void SetScreenMode(int mode) {
    switch (mode) {
        case 0: {
            // The old state must be examined before the flag and the window change below. A window
            // in normal size keeps its rate; coming from full screen or from a maximised window,
            // or with a rate of almost 0, the size starts again at 100 %.
            double rate = platform::WindowSizeRate();
            if (rate <= 0.01 || WindowModeFlag == 0 || platform::IsWindowMaximized()) rate = 1.0;
            WindowModeFlag = 1;
            platform::SetFullScreen(false);
            platform::RestoreWindow();
            ApplyPointerVisibility();
            platform::SetWindowSizeRate(rate + 0.01);
            platform::SetWindowSizeRate(rate);
            int x = 0, y = 0;
            // A window whose top lies above the display is moved down to y 0 and keeps its x.
            if (platform::GetWindowPosition(x, y) && y < 0) platform::SetWindowPosition(x, 0);
            break;
        }
        case 1:
            WindowModeFlag = 1;
            platform::SetFullScreen(false);
            platform::MaximizeWindow();
            ApplyPointerVisibility();
            break;
        case 2:
            WindowModeFlag = 0;
            platform::SetFullScreen(true);
            ApplyPointerVisibility();
            break;
        // Any other mode leaves the window as it is.
        default:
            break;
    }
}

int ReadScreenMode() {
    // Full screen is tested first and so wins over a maximised window. The values match those that
    // SetScreenMode takes.
    if (WindowModeFlag == 0 || platform::IsFullScreen()) return 2;
    return platform::IsWindowMaximized() ? 1 : 0;
}

// The numbers with rules of their own; false for a number this does not know.
bool ReadSpecial(const ScreenState& s, int n, int& out) {
    switch (n) {
        case 1:
        case 2:
        case 3:
        case 4:
            out = s.*WindowPositionField(n);
            return true;
        case 12:
            out = ShellState.messageShown;
            return true;
        case 13:
            // This asks the live screen state, whichever state the store holds.
            out = CurrentScreenState.mainInterpreter.IsRunning() ? 1 : 0;
            return true;
        case 20:
            out = ShellState.lastChoice;
            return true;
        case 26:
            out = s.choiceMarginX;
            return true;
        case 27:
            out = s.choiceMarginY;
            return true;
        case 30: {
            // Subtracting as unsigned keeps the result right when the tick counter wraps: a start
            // of 4294967000 and a present tick of 200 give 496. A long gap is reported as 1999 at
            // most.
            const int passed = static_cast<int>(static_cast<uint32_t>(platform::GetTickMs()) -
                                                static_cast<uint32_t>(ShellState.PlayTimeSecondStart));
            out = std::min(passed, 1999);
            return true;
        }
        case 33:
            out = s.frameSkipLevel;
            return true;
        case 35:
            out = Player.IsMoving() ? 1 : 0;
            return true;
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
            // The six numbers map to progress items 0 to 5.
            out = DownloadProgressItem(ActiveDownload.snapshot, n - 43);
            return true;
        case 51:
            out = ActiveDownload.lastHttpStatus;
            return true;
        case 52:
        case 53:
        case 54:
            // Numbers 52 to 54 and 55 to 57 are two groups of three; the index runs from 0 to 2 in
            // each, and the flag tells the groups apart, as it does for the writes.
            out = PadBitToKeyCode(n - 52, false, &s);
            return true;
        case 55:
        case 56:
        case 57:
            out = PadBitToKeyCode(n - 55, true, &s);
            return true;
        case 61:
            out = s.fogNumber;
            return true;
        case 66:
            out = s.panoramaNumber;
            return true;
        case 69:
            out = ShellState.mouseConfineAllowed;
            return true;
        case 70:
            out = ShellState.mouseConfineMode;
            return true;
        case 71:
            out = TheInputState.mouseX;
            return true;
        case 72:
            out = TheInputState.mouseY;
            return true;
        case 74:
            out = s.mouseCursorShown != 0 ? 1 : 0;
            return true;
        case 75:
            out = Session.clockMode;
            return true;
        case 76:
        case 77:
        case 78:
        case 79:
        case 80:
        case 81:
        case 82:
            out = ReadClock(n);
            return true;
        case 83:
            out = Session.clockOffset;
            return true;
        case 84:
            out = ScreenSizeCode();
            return true;
        // Our drawing is the kit's own; only the software mode of the settings counts as software.
        case 85:
            out = SoftModeFlag == 1 ? 1 : 0;
            return true;
        case 87:
        case 88:
        case 89:
        case 90:
        case 91: {
            const size_t i = static_cast<size_t>(n - 87);
            // A list with fewer than five entries reads -1 for the missing ones, and writes to
            // them are ignored.
            out = i < s.followerShadows.size() ? s.followerShadows[i] : -1;
            return true;
        }
        case 95:
            // This is the value as written, before the volume correction.
            out = CurrentScreenState.bgmSettings[kSoundSettingVolume];
            return true;
        case 96:
            out = SoundManager.bgmPitch;
            return true;
        case 97:
            out = CurrentScreenState.bgsSettings[kSoundSettingVolume];
            return true;
        case 98:
            out = SoundManager.bgsPitch;
            return true;
        case 100:
            out = s.bgmVolumeCorrection;
            return true;
        case 101:
            out = s.bgsVolumeCorrection;
            return true;
        case 104:
            out = ReadMapScroll(false);
            return true;
        case 105:
            out = ReadMapScroll(true);
            return true;
        case 108:
            out = ShellState.FrameCommandCount;
            return true;
        case 110:
            out = static_cast<int>(GameRandom(kRandomRead));
            return true;
        case 111:
            out = platform::IsWindowActive() ? 1 : 0;
            return true;
        case 112:
            out = TestPlay;
            return true;
        case 115:
            out = EngineVersion;
            return true;
        case 116:
            // The size is given in unscaled pixels: a width of 1280 at scale 2 reads 640. The
            // lower bound of 1 prevents a division by zero.
            out = ScreenWidth / std::max(1, ScreenScale);
            return true;
        case 117:
            out = ScreenHeight / std::max(1, ScreenScale);
            return true;
        case 118:
            out = TheBasicSettings.TileSizeSetting();
            return true;
        case 119:
            out = ScreenScale;
            return true;
        case 120:
            out = F12ResetFlag;
            return true;
        case 125:
            out = s.fontThickness;
            return true;
        case 134:
            out = s.povDirectionInput != 0 ? 1 : 0;
            return true;
        case 135:
            out = s.leftStickDirectionInput != 0 ? 1 : 0;
            return true;
        case 137:
            // The small addition makes up for rounding before the cast drops the fraction: 1.15 *
            // 100 falls just short of 115 in floating point and would read as 114.
            out = static_cast<int>((platform::WindowSizeRate() + 0.001) * 100);
            return true;
        case 138:
            out = ReadScreenMode();
            return true;
        case 141:
            out = SystemLanguage;
            return true;
        default:
            return false;
    }
}

void WriteSpecial(ScreenState& s, int n, int value) {
    // A store may hold a state other than the live one. Writes to it must then leave the playing
    // sound and the displayed map alone, and the cases below use this flag for that.
    const bool liveStore = &s == &CurrentScreenState;
    switch (n) {
        case 1:
        case 2:
        case 3:
        case 4:
            // Since -1 asks for the default place, it cannot be stored as a position itself; other
            // negative values can.
            s.*WindowPositionField(n) = value == -1 ? DefaultWindowPosition(n) : value;
            break;
        case 26:
        case 27:
            // With older game data the write is dropped, though the margins can still be read.
            if (TheBasicSettings.DataVersion() >= kChoiceMarginDataVersion)
                (n == 26 ? s.choiceMarginX : s.choiceMarginY) = value;
            break;
        case 30:
            s.playTimeMilliseconds = value;
            break;
        case 33:
            s.frameSkipLevel = value;
            ApplyFrameSkip(value);
            break;
        case 48:
            // Of the six download numbers this is the one that reacts to a write, and to no value
            // but -1.
            if (value == -1) ActiveDownload.WaitForWorker();
            break;
        case 52:
        case 53:
        case 54:
            CheckKeyConfigRange(false, value, n - 52, &s);
            break;
        case 55:
        case 56:
        case 57:
            CheckKeyConfigRange(true, value, n - 55, &s);
            break;
        case 61:
            s.fogNumber = value;
            // The layer may not exist; the number is stored all the same.
            if (CurrentFogLayer != nullptr) CurrentFogLayer->ChangeImage();
            break;
        case 66:
            s.panoramaNumber = value;
            if (CurrentPanoramaLayer != nullptr) CurrentPanoramaLayer->ChangeImage();
            break;
        case 69:
            ShellState.mouseConfineAllowed = value;
            ShellState.ConfineMouse(-1);
            ShellState.InfoDisplayMode = kInfoDisplayRefreshTitle;
            break;
        case 70:
            ShellState.ConfineMouse(value);
            ShellState.InfoDisplayMode = kInfoDisplayRefreshTitle;
            break;
        case 71:
            // Each of the two cases moves one axis and passes the other coordinate as it stands.
            TheInputState.SetMousePosition(value, TheInputState.mouseY);
            break;
        case 72:
            TheInputState.SetMousePosition(TheInputState.mouseX, value);
            break;
        case 74:
            s.mouseCursorShown = value != 0 ? 1 : 0;
            // The pointer follows the live state, so a value stored in another state does not show
            // on screen.
            ApplyPointerVisibility();
            break;
        case 75:
            // The value is kept as written; ReadClock treats 1 as UTC and any other value as local
            // time.
            Session.clockMode = value;
            break;
        case 83:
            Session.clockOffset = value;
            break;
        case 87:
        case 88:
        case 89:
        case 90:
        case 91: {
            const size_t i = static_cast<size_t>(n - 87);
            if (i < s.followerShadows.size()) s.followerShadows[i] = value;
            break;
        }
        case 95:
            SetMusicVolume(false, value);
            break;
        case 96:
            SetMusicTempo(false, value);
            break;
        case 97:
            SetMusicVolume(true, value);
            break;
        case 98:
            SetMusicTempo(true, value);
            break;
        case 100:
        case 101:
            // The correction is stored for any state, but the playing sound follows the live one
            // alone.
            if (liveStore) RetargetMusicCorrection(n == 101, value);
            (n == 100 ? s.bgmVolumeCorrection : s.bgsVolumeCorrection) = std::max(value, 0);
            break;
        case 104:
        case 105:
            // The scroll position belongs to the current map and has no field in the state, so a
            // write through another state is dropped.
            if (liveStore) WriteMapScroll(n == 105, value);
            break;
        case 110:
            GameRandom(kRandomSet, static_cast<uint32_t>(value));
            break;
        case 120:
            F12ResetFlag = std::clamp(value, 0, 2);
            break;
        case 125: {
            const int32_t old = s.fontThickness;
            s.fontThickness = std::clamp(value, 1, 10);
            // Writing the present thickness again keeps the font cache, so an event can repeat the
            // same value without having the fonts built anew.
            if (value != old) GameFonts.ClearCache();
            break;
        }
        case 134:
            // Here and in the next case a negative value means off, unlike number 74, where any
            // value but 0 means on.
            s.povDirectionInput = value > 0 ? 1 : 0;
            break;
        case 135:
            s.leftStickDirectionInput = value > 0 ? 1 : 0;
            break;
        case 137:
            SetWindowSize(value);
            break;
        case 138:
            SetScreenMode(value);
            break;
        case 141:
            // -1 removes the override and goes back to the language of the settings. Other values
            // are forced to 0 or 1, so 5 selects 1. The override goes into the live state because
            // SystemLanguage is shared by the whole game.
            if (value == -1) {
                CurrentScreenState.languageOverride = -1;
                SystemLanguage = TheBasicSettings.MessageLanguage();
            } else {
                CurrentScreenState.languageOverride = std::clamp(value, 0, 1);
                SystemLanguage = CurrentScreenState.languageOverride;
            }
            break;
        default:
            break;  // read-only or unused
    }
}

// --- System strings ------------------------------------------------------------------------

// Font slot of a font-name string (62..65 slots 0..3, 67 slot 4); -1 for other numbers.
int FontSlotOf(int n) {
    if (n >= 62 && n <= 65) return n - 62;
    return n == 67 ? kFontSlotCount - 1 : -1;
}

// A graphic file name written as compiled text: a compiled backslash becomes "/", and doubled
// slashes one.
std::string GraphicPath(const std::string& compiled) {
    static const std::string kCompiledBackslash("\x01\x02\x01", 3);
    // Backslashes are replaced first, so that two of them in a row become a double slash, which
    // the outer call then reduces to one.
    return ReplaceAll(ReplaceAll(compiled, kCompiledBackslash, "/"), "//", "/");
}

std::string PadTypeName() {
    // The pad type is used as an index, so the order must match the type numbers of the platform.
    // A negative type gives an empty name, and a type beyond the table gives question marks.
    static constexpr const char* kNames[] = {
        "UNKNOWN",       "XBOX_360",         "XBOX_ONE",         "PS_DUAL_SHOCK_3", "PS_DUAL_SHOCK_4",
        "PS_DUAL_SENSE", "SWITCH_JOY_CON_L", "SWITCH_JOY_CON_R", "SWITCH_PRO_CON",  "SWITCH_HORI_PAD"};
    const int type = platform::GetPadType();
    if (type < 0) return "";
    if (type >= static_cast<int>(std::size(kNames))) return "?????";
    return kNames[type];
}

// The question before the game first reads the clipboard.
constexpr char16_t kClipboardRequestText[] =
    u"ゲーム側がクリップボード情報を要求しています。\r\n\r\nクリップボード情報を送信しても問題ありませんか？\r\n「いいえ」にするとこのプレイ中はクリップボード情報を渡しません。";

// The clipboard as the game may read it (string 57).
std::string ReadClipboard() {
    // In this mode the system clipboard is not touched: the game gets back what it wrote itself.
    if (ClipBoard_Use <= 0) return Session.clipboardWritten;
    // In test play the question is skipped and access counts as granted. Otherwise it is asked at
    // the first read, and the answer holds for later reads.
    if (TestPlay == 0 && !Session.clipboardAsked) {
        Session.clipboardAsked = true;
        // Nobody to ask (no display) counts as a refusal.
        const platform::MessageBoxAnswer answer = platform::ShowMessageBox(
            GetLocalizedText(u"確認"),
            GetLocalizedText(kClipboardRequestText),
            platform::MessageBoxButtons::YesNo, platform::MessageBoxAnswer::No);
        Session.clipboardRefused = answer != platform::MessageBoxAnswer::Yes;
    }
    if (Session.clipboardRefused) return "<<AccessDenied>>";
    const std::string text = WideToUtf8(GetClipboardText().c_str());
    // Text that was on the clipboard when the game started is replaced by a marker until the
    // clipboard changes or the game writes to it.
    if (text == StartClipboardText && !Session.clipboardWrittenOnce) return "<<StartClipBoard>>";
    // Once other text has been read, the start text is forgotten, so the same text copied again
    // later is handed over as it is.
    StartClipboardText.clear();
    return text;
}

}  // namespace

int ReadSystemNumber(const VariableStore& store, int n) {
    // The fixed answers come before the test for a state, so they hold without one too; the
    // remaining numbers read 0 when there is no state.
    if (n < 0 || n > kLastSystemNumber || Listed(std::begin(kUnusedNumbers), std::end(kUnusedNumbers), n)) return -1;
    if (Listed(std::begin(kZeroNumbers), std::end(kZeroNumbers), n)) return 0;
    if (store.state == nullptr) return 0;
    if (const FieldRule* rule = FindFieldRule(n))
        return ReadField(*rule, rule->live ? CurrentScreenState : *store.state);
    // ReadSpecial leaves the value alone for a number it does not know, which therefore reads -1.
    int value = -1;
    ReadSpecial(*store.state, n, value);
    return value;
}

void WriteSystemNumber(const VariableStore& store, int n, int value) {
    // Unused numbers need no test here, as they have neither a rule nor a case in WriteSpecial.
    if (n < 0 || n > kLastSystemNumber || store.state == nullptr) return;
    if (const FieldRule* rule = FindFieldRule(n)) {
        WriteField(*rule, rule->live ? CurrentScreenState : *store.state, value);
        return;
    }
    WriteSpecial(*store.state, n, value);
}

std::string ReadSystemString(int n) {
    const ScreenState& s = CurrentScreenState;
    // Strings 1 to 3 and 4 to 6 are two groups with the indexes 0 to 2: string 5 asks for index 1
    // of the second group.
    if (n >= 1 && n <= 6) return PadButtonName((n - 1) % 3, n <= 3);
    if (n >= 10 && n <= 15) {
        const Game_Character* member = PartyMember(n - 10);
        return member ? member->graphicFile : "";
    }
    // The index runs from 0 to 9 and relies on choiceTexts holding at least ten entries.
    if (n >= 40 && n <= 49) return ShellState.choiceTexts[static_cast<size_t>(n - 40)];
    if (const int slot = FontSlotOf(n); slot >= 0) {
        const size_t i = static_cast<size_t>(slot);
        // A slot without a name gives the marker instead of an empty string.
        return i < s.fontSlotNames.size() && !s.fontSlotNames[i].empty() ? s.fontSlotNames[i] : "<<NotFound>>";
    }
    switch (n) {
        case 20:
            return Proxy;
        case 21:
            return ProxyPort;
        case 25:
            return ShellState.lastMessage;
        case 26:
            return s.messagePrefix;
        case 27:
            return s.messageSuffix;
        case 30:
            return s.panoramaImageName;
        case 31:
            return s.fogImageName;
        case 33:
            return s.bgmFileName;
        case 34:
            return s.bgsFileName;
        case 51:
            return Session.freeText;
        case 52:
            return DataFolder;
        case 54:
            return ShellState.lastErrorText;
        case 57:
            return ReadClipboard();
        case 60:
            return s.titleBarText;
        case 70:
            return platform::GetPadType() < 0 ? "" : platform::GetPadName();
        case 71:
            return PadTypeName();
        default:
            return "";
    }
}

void WriteSystemString(int n, const std::string& text) {
    ScreenState& s = CurrentScreenState;
    if (n >= 10 && n <= 15) {
        // A write to a party place without a member is ignored.
        if (Game_Character* member = PartyMember(n - 10)) member->SetGraphic(GraphicPath(text));
        return;
    }
    if (const int slot = FontSlotOf(n); slot >= 0) {
        GameFonts.SetSlotFontName(slot, text);
        return;
    }
    switch (n) {
        case 20:
            Proxy = text;
            break;
        case 21:
            ProxyPort = text;
            break;
        case 26:
            s.messagePrefix = text;
            break;
        case 27:
            s.messageSuffix = text;
            break;
        case 30:
            s.panoramaImageName = text;
            // Just the name and a pending flag are set here, and likewise for the fog below; no
            // image is loaded during the write.
            ShellState.PanoramaFilePending = 1;
            break;
        case 31:
            s.fogImageName = text;
            ShellState.FogFilePending = 1;
            break;
        case 51:
            Session.freeText = text;
            break;
        case 57:
            // The text is kept even when the system clipboard is not in use, because ReadClipboard
            // returns it in that case.
            Session.clipboardWritten = text;
            Session.clipboardWrittenOnce = true;
            if (ClipBoard_Use >= 1) SetClipboardText(text);
            break;
        case 60:
            // The title is stored with its placeholders filled in, so reading string 60 gives the
            // finished title, not the text that was written.
            s.titleBarText = ReplaceAll(FillTitle(text), "<SOFT>", SoftModeText());
            ShellState.InfoDisplayMode = kInfoDisplayRefreshTitle;
            break;
        default:
            break;  // read-only or unused
    }
}
