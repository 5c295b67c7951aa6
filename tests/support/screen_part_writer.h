// Writes part B of a save (the screen state) byte by byte from its layout, for any save format:
// the items a format does not hold are left out, item 16 (an int32 that formats up to 96 carry
// after the choice-window flag) is put in for those formats. Short texts have a uint16 length,
// long texts an int32 length; both lengths count the closing NUL.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The values of part B, in stream order, each with a value of its own so that a reader that
// takes an item from the wrong place shows it.
struct ScreenPartValues {
    uint8_t reservedByte1 = 11, reservedByte2 = 12;
    int32_t playTimeSeconds = 3600, reservedInt = 13;
    int32_t currentBgm = 4, currentBgs = 5;
    float speedFactor = 0.25f;
    int32_t frameSkipLevel = 2;
    std::array<int32_t, 9> messageAndChoice{21, 22, 23, 24, 25, 26, 27, 28, 1};  // faceNumber .. initialChoice
    std::array<int16_t, 9> tone{10, -20, 30, 40, -50, 60, 70, -80, 90};          // current, target, start
    int16_t toneFramesLeft = 6, toneFramesTotal = 9;
    std::array<int16_t, 3> flashColour{300, 200, 100};
    int16_t flashFramesLeft = 4, flashFramesTotal = 8;
    std::array<int32_t, 9> fontAndLayers{18, 3, 31, 32, 7, 33, 34, 1, 128};  // baseFontSize .. fogOpacity
    uint8_t allowPlayerMove = 1;
    int16_t heroShadow = -2;
    int32_t repeatFirst = 12, repeatNext = 3;
    std::array<int16_t, 4> cursorAndEntry{100, 101, 102, 103};  // pauseCursorX .. keyboardTextY
    int32_t messageSpeed = 60, pictureTextSpeed = 500, messageWait = 2;
    uint8_t choiceWindowShown = 0;
    int32_t oldInt = 77777;  // formats up to 96 only
    int32_t scrollLocked = 1;
    int32_t textShadow = 2, windowMouseInput = 1;
    int32_t transitionKind = 3, transitionFrames = 45;
    uint8_t transitionFlag = 1;
    std::vector<std::string> partyGraphics{"CharaChip/a.png", "CharaChip/b.png"};
    std::vector<int32_t> followerShadows{7, 8, 9};
    std::array<int32_t, 5> cursorBlendToCancelRepeat{1, -5, 6, 1, 1};  // choiceCursorBlend .. cancelKeyRepeat
    std::array<int32_t, 6> keys{130, 0x80, 131, 0x100, 132, 0x200};    // keyboard/pad decide, cancel, sub
    int16_t partySpacing = 4;
    std::string messagePrefix = "pre", messageSuffix = "post";
    int32_t frameCount = 424242;
    std::array<int32_t, 3> corrections{80, 70, 60};
    std::string bgmFileName = "BGM/a.ogg";
    std::array<int32_t, 3> bgmSettings{90, 110, 1500};
    std::string bgsFileName = "BGS/b.ogg";
    std::array<int32_t, 3> bgsSettings{50, 100, 0};
    std::string panoramaImageName = "Picture/far.png", fogImageName = "Picture/fog.png";
    uint8_t mouseCursorShown = 0;
    uint8_t followersUsePlayerSpeed = 0;
    std::string reservedText1 = "r1", reservedText3 = "r3", reservedText2 = "r2";
    int32_t characterOffsetY = -6, keyboardTextAntialias = 3, routeImmediate = 1, rubyFontSize = 9;
    int32_t mapDrawMode = 1, nextPictureSharp = 1, fontThickness = 8, smoothZoom = 1, mapTilesNotSaved = 1;
    std::array<int32_t, 4> diagonalAndCentre{150, 50, 16, -16};
    uint8_t povDirectionInput = 0;
    uint8_t leftStickDirectionInput = 0;
    std::array<int32_t, 4> zoomAndFilters{0, 1, 1, 0};  // zoomOutExtendedMap, filtersOn, hue types
    std::array<int32_t, 12> filterTargets{30, 40, 50, 2, 5, 6, 60, 70, 80, 3, 7, 8};
    std::array<int32_t, 12> filterStarts{1, 2, 3, 4, 10, 11, 5, 6, 7, 8, 12, 13};
    std::array<int32_t, 4> maskMarginsLanguage{1, 9, 10, 1};  // tileMaskUse .. languageOverride
    std::string titleBarText = "Title";
    std::vector<std::string> fontSlotNames{"A", "B", "C", "D", "E"};
    std::array<uint8_t, 14> keyGroupEnables{1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t disabledKeyCode = 44;  // entry of the key table written as 0, every other one 1
    std::array<uint8_t, 2> deviceEnables{0, 1};
    int32_t directInputLayout = 0;
};

// Part B as a save of `format` holds it. `cut` keeps only the first `cut` bytes (to make
// damaged data); `followerCount` replaces the stored follower count.
std::vector<uint8_t> ScreenPartBytes(int format, const ScreenPartValues& values = {},
                                     std::optional<size_t> cut = std::nullopt,
                                     std::optional<int32_t> followerCount = std::nullopt);

}  // namespace testsupport
