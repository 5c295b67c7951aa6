// The save record of a character. The writer writes every row of the current format; the reader
// takes the rows that the save's format has and leaves the others as they are.
#include <algorithm>

#include "data/data_cursor.h"
#include "map/game_character.h"

namespace {

// The formats that added rows to the record.
constexpr int32_t kFormatAnimationFlags = 112;
constexpr int32_t kFormatColorLoop = 115;
constexpr int32_t kFormatStepUnit = 120;
constexpr int32_t kFormatOpacityFade = 133;
constexpr int32_t kFormatOverlays = 138;
constexpr int32_t kFormatKeepWalk = 139;
constexpr int32_t kFormatRestPattern = 140;

// Positions and pixel offsets from a save are kept within this many half tiles (pixels) of the
// origin: far beyond any map, and small enough that no position arithmetic can overflow.
constexpr int32_t kMaxSavedPosition = 1 << 20;

// The limit is 1 << 20 = 1048576 either way, so a saved value of 5000000 comes back as 1048576 and
// a normal one passes unchanged.
int32_t ClampPosition(int32_t v) {
    return std::clamp(v, -kMaxSavedPosition, kMaxSavedPosition);
}

// A 16-bit save string taken as stored (overlay names are never converted), cut to `maxBytes`
// at a character boundary.
bool ReadRawString16(std::string& out, size_t maxBytes) {
    SaveCursor& cursor = SaveDataCursor;
    uint16_t length = 0;
    // The length comes from the save, so both checks have to accept it before a buffer of that
    // size is made.
    if (!cursor.ReadUint16(length) || !cursor.FitsCount(length, 1) || !cursor.ChargeBlock(length, 1)) return false;
    std::string bytes(length, '\0');
    if (!cursor.ReadBytes(bytes.data(), length)) return false;
    // Text ends at the first zero byte. Without one, find returns npos and the minimum keeps the
    // full length.
    bytes.resize(std::min(bytes.find('\0'), bytes.size()));
    if (bytes.size() > maxBytes) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to a lead
        // byte. With a limit of 4 and "abc" followed by a two-byte character, byte 4 is a
        // continuation, byte 3 is the lead, and "abc" remains.
        size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
        bytes.resize(cut);
    }
    // The caller's string is replaced only here, so a failed read leaves it untouched.
    out = std::move(bytes);
    return true;
}

}  // namespace

// The order and width of these rows are the format: ReadSave has to take them in the same
// sequence. A new row needs a new format number and a matching gate there. The realX and realY
// values are not written, because the reader derives them.
void Game_Character::WriteSave() const {
    SaveCursor& c = SaveDataCursor;
    c.WriteInt32(characterId);
    c.WriteInt32(x);
    c.WriteInt32(y);
    c.WriteInt32(altitude);
    c.WriteUint8(erased);
    c.WriteInt32(tileGraphic);
    c.WriteString16(graphicFile);
    c.WriteInt16(opacity);
    c.WriteInt16(blendMode);
    c.WriteInt16(direction);
    c.WriteInt16(pattern);
    c.WriteUint8(routeForced);
    c.WriteUint8(through);
    route.WriteSave();
    savedRoute.WriteSave();
    // Frequency comes before the animation speed.
    c.WriteInt16(moveType);
    c.WriteInt16(moveSpeed);
    c.WriteInt16(moveFrequency);
    c.WriteInt16(animSpeed);
    c.WriteInt16(routeIndex);
    c.WriteInt16(savedRouteIndex);
    c.WriteUint8(directionFix);
    c.WriteUint8(alwaysOnTop);
    c.WriteUint8(locked);
    c.WriteInt32(static_cast<int32_t>(reservedList.size()));
    for (int32_t value : reservedList) c.WriteInt32(value);
    c.WriteUint8(walkAnime);
    c.WriteUint8(stepAnime);
    c.WriteInt32(colorLoopColor);
    c.WriteInt32(colorLoopFrames);
    c.WriteInt32(colorLoopCounter);
    c.WriteInt32(colorLoopMode);
    c.WriteInt32(stepUnit);
    c.WriteInt32(opacityTarget);
    c.WriteInt32(opacityDuration);
    c.WriteInt32(opacityFramesLeft);
    // This count is 16 bits wide, while the one for reservedList is 32; the reader relies on the
    // difference.
    c.WriteInt16(static_cast<int16_t>(overlayGraphics.size()));
    for (const std::string& name : overlayGraphics) c.WriteString16(name);
    c.WriteInt32(fixedCell);
    c.WriteUint8(useMaskScreen);
    c.WriteInt32(pixelOffsetX);
    c.WriteInt32(pixelOffsetY);
    c.WriteInt32(keepWalkAnimation);
    c.WriteInt16(restPattern);
    c.WriteInt16(pageDirection);
}

// Stops at the first row that cannot be read and returns false. Rows already taken keep their new
// values, so a caller that gets false holds a partly loaded character.
bool Game_Character::ReadSave() {
    SaveCursor& c = SaveDataCursor;
    const int32_t format = SaveFormatVersion;
    int32_t readX = x;
    int32_t readY = y;
    const bool positionRead = c.ReadInt32(characterId) && c.ReadInt32(readX) && c.ReadInt32(readY);
    x = readX;
    y = readY;
    if (!positionRead || !c.ReadInt32(altitude)) return false;
    // Clamping has to come before the conversion below, which would otherwise work on an unbounded
    // number from the save.
    x = ClampPosition(x);
    y = ClampPosition(y);
    realX = HalfTilesToQuarterPixels(x);
    realY = HalfTilesToQuarterPixels(y);
    if (!c.ReadUint8(erased) || !c.ReadInt32(tileGraphic)) return false;
    std::string file;
    if (!c.ReadString16(file)) return false;
    // Direction and pattern are read after this call, so the saved values stand whatever it sets.
    SetGraphic(file);
    if (!c.ReadInt16(opacity) || !c.ReadInt16(blendMode) || !c.ReadInt16(direction) || !c.ReadInt16(pattern) ||
        !c.ReadUint8(routeForced) || !c.ReadUint8(through))
        return false;
    if (!ReadMoveRoute(route, true) || !ReadMoveRoute(savedRoute, true)) return false;
    if (!c.ReadInt16(moveType) || !c.ReadInt16(moveSpeed) || !c.ReadInt16(moveFrequency) || !c.ReadInt16(animSpeed) ||
        !c.ReadInt16(routeIndex) || !c.ReadInt16(savedRouteIndex))
        return false;
    if (!c.ReadUint8(directionFix) || !c.ReadUint8(alwaysOnTop) || !c.ReadUint8(locked)) return false;
    int32_t count = 0;
    if (!c.ReadInt32(count) || !c.FitsCount(count, 4) || !c.ChargeBlock(count, 4)) return false;
    // The list is sized only after the count has passed the checks at four bytes per value.
    reservedList.assign(static_cast<size_t>(count), 0);
    for (int32_t& value : reservedList)
        if (!c.ReadInt32(value)) return false;

    // From here on each group is gated by the format that added it. A save of format 120 has the
    // animation flags, colour loop and step unit, but nothing from the opacity fade onward.
    if (format >= kFormatAnimationFlags && (!c.ReadUint8(walkAnime) || !c.ReadUint8(stepAnime))) return false;
    if (format >= kFormatColorLoop && (!c.ReadInt32(colorLoopColor) || !c.ReadInt32(colorLoopFrames) ||
                                       !c.ReadInt32(colorLoopCounter) || !c.ReadInt32(colorLoopMode)))
        return false;
    if (format >= kFormatStepUnit && !c.ReadInt32(stepUnit)) return false;
    if (format >= kFormatOpacityFade &&
        (!c.ReadInt32(opacityTarget) || !c.ReadInt32(opacityDuration) || !c.ReadInt32(opacityFramesLeft)))
        return false;
    if (format >= kFormatOverlays) {
        int16_t overlays = 0;
        // Two bytes is the least a name can take, since an empty one still stores its 16-bit
        // length.
        if (!c.ReadInt16(overlays) || !c.FitsCount(overlays, 2)) return false;
        for (int i = 0; i < overlays; ++i) {
            std::string name;
            if (!ReadRawString16(name, kMaxOverlayNameBytes)) return false;
            // Overlay slots count from 1 here, so the first name read goes to slot 1.
            SetOverlayGraphic(name, i + 1);
        }
        if (!c.ReadInt32(fixedCell) || !c.ReadUint8(useMaskScreen) || !c.ReadInt32(pixelOffsetX) ||
            !c.ReadInt32(pixelOffsetY))
            return false;
        pixelOffsetX = ClampPosition(pixelOffsetX);
        pixelOffsetY = ClampPosition(pixelOffsetY);
        // The real position is in quarter pixels, so an offset of 3 pixels adds 12. This builds on
        // the values derived from x and y above and has to follow the clamp.
        realX += 4 * pixelOffsetX;
        realY += 4 * pixelOffsetY;
    }
    if (format >= kFormatKeepWalk && !c.ReadInt32(keepWalkAnimation)) return false;
    if (format >= kFormatRestPattern && (!c.ReadInt16(restPattern) || !c.ReadInt16(pageDirection))) return false;
    return true;
}
