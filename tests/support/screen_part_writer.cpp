/*
 * Turns a ScreenPartValues into the byte stream of one save format. ScreenPartBytes appends the
 * fields to a Bytes buffer in stream order, and its format checks decide which groups go in, so
 * the order of the statements is the layout. Nothing is padded or tagged: a field that is left out
 * or has the wrong width shifts everything after it. The two optional arguments damage the result
 * on purpose, through a false follower count or a cut at the end.
 */
#include "support/screen_part_writer.h"

#include <cstring>

namespace testsupport {
namespace {

// Append-only buffer. Its integer writers shift values instead of copying memory, so the low byte
// comes first on every machine.
struct Bytes {
    std::vector<uint8_t> out;

    void U8(uint8_t v) { out.push_back(v); }
    void I16(int16_t v) {
        // Negative values keep their bit pattern: -2 becomes 0xFFFE and is written as FE FF.
        uint16_t u = static_cast<uint16_t>(v);
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    void I32(int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    template <size_t N>
    void I16s(const std::array<int16_t, N>& values) {
        for (int16_t v : values) I16(v);
    }
    template <size_t N>
    void I32s(const std::array<int32_t, N>& values) {
        for (int32_t v : values) I32(v);
    }
    // "pre" is stored as 4, 0, 'p', 'r', 'e', 0, and an empty text as 1, 0, 0. The text may have
    // at most 65534 bytes, or its length no longer fits.
    void ShortText(const std::string& text) {
        I16(static_cast<int16_t>(text.size() + 1));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    void LongText(const std::string& text) {
        I32(static_cast<int32_t>(text.size() + 1));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
};

}  // namespace

std::vector<uint8_t> ScreenPartBytes(int format, const ScreenPartValues& v, std::optional<size_t> cut,
                                     std::optional<int32_t> followerCount) {
    Bytes b;
    b.U8(v.reservedByte1);
    b.U8(v.reservedByte2);
    b.I32(v.playTimeSeconds);
    b.I32(v.reservedInt);
    b.I32(v.currentBgm);
    b.I32(v.currentBgs);
    int32_t speedBits = 0;
    // Copies the bits of the float and does not convert its value: 0.25f is stored as 0x3E800000,
    // where a cast would give 0.
    std::memcpy(&speedBits, &v.speedFactor, sizeof speedBits);
    b.I32(speedBits);
    b.I32(v.frameSkipLevel);
    b.I32s(v.messageAndChoice);
    b.I16s(v.tone);
    b.I16(v.toneFramesLeft);
    b.I16(v.toneFramesTotal);
    b.I16s(v.flashColour);
    b.I16(v.flashFramesLeft);
    b.I16(v.flashFramesTotal);
    b.I32s(v.fontAndLayers);
    b.U8(v.allowPlayerMove);
    b.I16(v.heroShadow);
    b.I32(v.repeatFirst);
    b.I32(v.repeatNext);
    b.I16s(v.cursorAndEntry);
    b.I32(v.messageSpeed);
    b.I32(v.pictureTextSpeed);
    b.I32(v.messageWait);
    b.U8(v.choiceWindowShown);
    // Format 97 has neither this item nor the text-shadow pair below.
    if (format <= 96) b.I32(v.oldInt);
    b.I32(v.scrollLocked);
    if (format >= 98) {
        b.I32(v.textShadow);
        b.I32(v.windowMouseInput);
    }
    if (format >= 100) {
        b.I32(v.transitionKind);
        b.I32(v.transitionFrames);
        b.U8(v.transitionFlag);
        b.I32(static_cast<int32_t>(v.partyGraphics.size()));
        for (const std::string& text : v.partyGraphics) b.LongText(text);
        // Only the count changes: 5 with the three default shadows writes 5 and then three values,
        // so a reader that takes five runs into the fields that follow.
        b.I32(followerCount.value_or(static_cast<int32_t>(v.followerShadows.size())));
        for (int32_t shadow : v.followerShadows) b.I32(shadow);
        b.I32s(v.cursorBlendToCancelRepeat);
    }
    // Later formats keep what earlier ones added: format 120 passes the checks up to 119, fails
    // those from 121 on and so ends with reservedText2.
    if (format >= 101) b.I32s(v.keys);
    if (format >= 102) b.I16(v.partySpacing);
    if (format >= 103) {
        b.ShortText(v.messagePrefix);
        b.ShortText(v.messageSuffix);
    }
    if (format >= 104) b.I32(v.frameCount);
    if (format >= 106) b.I32s(v.corrections);
    if (format >= 108) {
        b.ShortText(v.bgmFileName);
        b.I32s(v.bgmSettings);
        b.ShortText(v.bgsFileName);
        b.I32s(v.bgsSettings);
    }
    if (format >= 109) {
        b.ShortText(v.panoramaImageName);
        b.ShortText(v.fogImageName);
        b.U8(v.mouseCursorShown);
    }
    if (format >= 110) b.U8(v.followersUsePlayerSpeed);
    if (format >= 119) {
        b.ShortText(v.reservedText1);
        // The stream holds text 3 before text 2; sorting these lines by number would change the
        // layout.
        b.ShortText(v.reservedText3);
        b.ShortText(v.reservedText2);
    }
    if (format >= 121) b.I32(v.characterOffsetY);
    if (format >= 122) b.I32(v.keyboardTextAntialias);
    if (format >= 124) b.I32(v.routeImmediate);
    if (format >= 126) b.I32(v.rubyFontSize);
    if (format >= 128) b.I32(v.mapDrawMode);
    if (format >= 129) {
        b.I32(v.nextPictureSharp);
        b.I32(v.fontThickness);
    }
    if (format >= 130) b.I32(v.smoothZoom);
    if (format >= 131) b.I32(v.mapTilesNotSaved);
    if (format >= 132) b.I32s(v.diagonalAndCentre);
    if (format >= 134) b.U8(v.povDirectionInput);
    if (format >= 136) b.U8(v.leftStickDirectionInput);
    if (format >= 137) {
        b.I32s(v.zoomAndFilters);
        b.I32s(v.filterTargets);
        b.I32s(v.filterStarts);
    }
    if (format >= 138) {
        b.I32s(v.maskMarginsLanguage);
        b.LongText(v.titleBarText);
        b.I32(static_cast<int32_t>(v.fontSlotNames.size()));
        for (const std::string& text : v.fontSlotNames) b.LongText(text);
    }
    if (format >= 141) {
        for (uint8_t e : v.keyGroupEnables) b.U8(e);
        // One byte for each of 256 key codes, all 1 except the entry of disabledKeyCode. That code
        // is a uint8_t and so always hits one entry.
        for (int code = 0; code < 256; ++code) b.U8(code == v.disabledKeyCode ? 0 : 1);
        for (uint8_t e : v.deviceEnables) b.U8(e);
    }
    if (format >= 142) b.I32(v.directInputLayout);
    // Comes after all fields, so the cut counts from the start of the part. A cut at or past the
    // end changes nothing, and 0 leaves no bytes.
    if (cut && *cut < b.out.size()) b.out.resize(*cut);
    return b.out;
}

}  // namespace testsupport
