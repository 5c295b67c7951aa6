// Demo part: a signpost on the start map tells the player where they stand. Walking into it reads
// the player's tile position and the number of events on the map into the signpost's self
// variables and shows them in a message.
#include <cstdint>

#include "demo_parts.h"
#include "support/records_writer.h"

namespace {

using testsupport::Command;

constexpr int32_t kMessage = 101;
constexpr int32_t kSetVariableEx = 124;
// This event's self variables 0, 1 and 2.
constexpr int32_t kThisSelf = 1100000;
constexpr int32_t kPlayer = -2;
// Sources of the extended set-variable command (option bits 12-15): a character, other values.
constexpr int32_t kSourceCharacter = 1 << 12;
constexpr int32_t kSourceOther = 3 << 12;
// Character properties: tile x and y; other values: the number of map events.
constexpr int32_t kTileX = 0;
constexpr int32_t kTileY = 1;
constexpr int32_t kEventCount = 26;
// The signpost: the demo tile set's stone grey, in the field below the greeter.
constexpr int32_t kSignpostId = 23;
constexpr int32_t kSignpostTile = 3;
// The signpost starts when the player walks into it.
constexpr uint8_t kStartOnPlayerTouch = 3;

void AddSignpost(testsupport::GameFolderContent& content) {
    EventPage page = testsupport::Page({
        Command(kSetVariableEx, {kThisSelf, kSourceCharacter, kPlayer, kTileX}),
        Command(kSetVariableEx, {kThisSelf + 1, kSourceCharacter, kPlayer, kTileY}),
        Command(kSetVariableEx, {kThisSelf + 2, kSourceOther, kEventCount, 0}),
        Command(kMessage, {}, {"You stand on tile (\\self[0], \\self[1]).\nThis map has \\self[2] events."}),
        Command(0),
    });
    page.tileGraphicId = kSignpostTile;
    page.condition.startType = kStartOnPlayerTouch;
    content.mapEvents.push_back(testsupport::Event(kSignpostId, 9, 7, {page}, "Signpost"));
}

const demo::PartRegistration kPosition(245, "position", AddSignpost);

}  // namespace
