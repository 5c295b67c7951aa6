/*
 * Turns plain content structs into the bytes of a save at a chosen format number, and puts the
 * save cursor into the state a reader or writer expects. MapPartBytes and PlayerPartBytes each
 * fill a ByteWriter of their own and pass every character they hold, with the format, to
 * WriteCharacterRecord, so one number decides which rows exist throughout a part. WriteSavePasses
 * and StartSaveReading work on the global SaveDataCursor instead, and leave it changed when they
 * return.
 */
#include "support/map_save_writer.h"

#include "data/data_cursor.h"
#include "support/records_writer.h"

namespace testsupport {

void WriteCharacterRecord(ByteWriter& out, const CharacterRecordContent& c, int format) {
    out.Int32(c.characterId).Int32(c.x).Int32(c.y).Int32(c.altitude);
    out.Int8(c.erased).Int32(c.tileGraphic);
    out.String16(c.graphicFile);
    out.Int16(c.opacity).Int16(c.blendMode).Int16(c.direction).Int16(c.pattern).Int8(c.routeForced).Int8(c.through);
    WriteMoveRoute(out, c.route);
    WriteMoveRoute(out, c.savedRoute);
    out.Int16(c.moveType).Int16(c.moveSpeed).Int16(c.moveFrequency).Int16(c.animSpeed);
    out.Int16(c.routeIndex).Int16(c.savedRouteIndex);
    out.Int8(c.directionFix).Int8(c.alwaysOnTop).Int8(c.locked);
    out.Int32(static_cast<int32_t>(c.reservedList.size()));
    for (int32_t v : c.reservedList) out.Int32(v);
    // The format checks are cumulative: format 137 writes the groups of 112, 115, 120 and 133 and
    // stops before the overlays. Rows are appended in format order, so a new group belongs after
    // the older ones.
    if (format >= 112) out.Int8(c.walkAnime).Int8(c.stepAnime);
    if (format >= 115)
        for (int32_t v : c.colorLoop) out.Int32(v);
    if (format >= 120) out.Int32(c.stepUnit);
    if (format >= 133)
        for (int32_t v : c.opacityFade) out.Int32(v);
    if (format >= 138) {
        out.Int16(static_cast<int>(c.overlays.size()));
        for (const std::string& name : c.overlays) out.String16(name);
        out.Int32(c.fixedCell).Int8(c.useMaskScreen).Int32(c.pixelOffsetX).Int32(c.pixelOffsetY);
    }
    if (format >= 139) out.Int32(c.keepWalkAnimation);
    if (format >= 140) out.Int16(c.restPattern).Int16(c.pageDirection);
}

std::vector<uint8_t> MapPartBytes(const MapPartContent& part, int format) {
    ByteWriter out;
    out.Int32(part.mapId).Int32(part.displayX).Int32(part.displayY);
    if (format >= 105) {
        out.Int32(part.width).Int32(part.height);
        // No count goes before the ids, so a caller that gives tiles must give as many as the
        // width and height call for; otherwise the rows after them shift.
        if (part.tiles.empty()) out.Int32(-1);
        for (int32_t id : part.tiles) out.Int32(id);
    }
    const size_t names = format < 115 ? 7 : format < 138 ? 15 : 31;
    out.String(part.tilesetImage);
    for (size_t i = 0; i < names; ++i) out.String(i < part.autotileImages.size() ? part.autotileImages[i] : "");
    out.Int32(static_cast<int32_t>(part.tileFlags.size()));
    for (int32_t flags : part.tileFlags) {
        if (format >= 100)
            out.Int32(flags);
        else
            out.Int8(flags);
    }
    out.Int32(static_cast<int32_t>(part.events.size()));
    for (const CharacterRecordContent& event : part.events) WriteCharacterRecord(out, event, format);
    if (format >= 114)
        for (int32_t v : part.zoom) out.Int32(v);
    out.Int32(static_cast<int32_t>(part.reservedList.size()));
    for (int32_t v : part.reservedList) out.Int32(v);
    return out.Data();
}

std::vector<uint8_t> PlayerPartBytes(const PlayerPartContent& part, int format) {
    ByteWriter out;
    WriteCharacterRecord(out, part.player, format);
    // An override changes the number alone. With five followers and a count of 9, five records
    // still follow.
    out.Int32(part.followerCount.value_or(static_cast<int32_t>(part.followers.size())));
    for (const CharacterRecordContent& follower : part.followers) WriteCharacterRecord(out, follower, format);
    out.Int8(part.moveTogether).Int8(part.playerFlag);
    out.Int32(static_cast<int32_t>(part.stepHistory.size()));
    for (int32_t direction : part.stepHistory) out.Int32(direction);
    if (format >= 138) {
        out.Int32(static_cast<int32_t>(part.pixelSteps.size()));
        for (const auto& step : part.pixelSteps) out.Int32(step[0]).Int32(step[1]);
    }
    return out.Data();
}

// `write` runs twice, so it must produce the same output each time; the position the first pass
// ends at becomes the size handed to the second.
std::vector<uint8_t> WriteSavePasses(const std::function<void()>& write) {
    SaveDataCursor.StartWriting(true);
    write();
    const int32_t measured = SaveDataCursor.position;
    SaveDataCursor.StartWriting(false, static_cast<size_t>(measured));
    write();
    if (SaveDataCursor.position != measured) return {};
    return SaveDataCursor.buffer;
}

void StartSaveReading(const std::vector<uint8_t>& bytes, int format) {
    SaveDataCursor.LoadForReading(bytes);
    SaveDataCursor.isUtf8 = 1;
    SaveFormatVersion = format;
}

}  // namespace testsupport
