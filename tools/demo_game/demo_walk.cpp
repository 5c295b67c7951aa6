// The walkable demo: the player with one follower a tile behind on the start map, a greeter who
// talks when the player walks into it (a chime until messages show), a walker pacing on its route,
// and a door at the start map's left edge to a second map, a ring road wider than the screen that
// loops around horizontally, with a door back.
//
// From the start position: walk right into the greeter, then left to the door. The part marks
// what happened in normal variables (15: the greeter talked, 17: the ring road was reached) for
// whoever checks a run of the demo, such as the frame runner's report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/map_data.h"
#include "demo_parts.h"
#include "platform/files.h"
#include "platform/pixel_buffer.h"
#include "support/game_folder_writer.h"
#include "support/map_image_writer.h"
#include "support/records_writer.h"

namespace {

using platform::RgbColour;
using testsupport::Command;
using testsupport::Conditions;
using testsupport::Event;
using testsupport::Page;
using testsupport::Route;
using testsupport::Step;
using testsupport::WithRoute;

// Tiles of the tile set (the demo's own and the meadow of the map-drawing part agree on these):
// 0 grass, 2 sand or path, 3 stone (a wall in the meadow), 4 the door's wood.
constexpr int32_t kGrass = 0;
constexpr int32_t kSand = 2;
constexpr int32_t kStone = 3;
constexpr int32_t kWood = 4;

// The ring road: wider than the screen of 20 x 15 tiles.
constexpr int kRingWidth = 40;
constexpr int kRingHeight = 15;
constexpr int kRingMap = 2;
constexpr int kStartMap = 1;

// Event page start types.
constexpr uint8_t kActionKey = 0;
constexpr uint8_t kAutorun = 1;
constexpr uint8_t kPlayerTouch = 3;
// This event's self variable 0.
constexpr int32_t kThisSelf0 = 1100000;
// Place-move options: a plain fade.
constexpr int32_t kFadeTransfer = 0x10;
// Party command: replace member m.
constexpr int32_t kReplaceMember = 2;
// The followers' distance in steps (system variable 37), which a game starts at 2: the demo's
// friend walks one step, a tile, behind the player.
constexpr int32_t kFollowerSpacing = 9000037;
constexpr int32_t kFriendSteps = 1;
// The normal variables the part sets.
constexpr int32_t kGreeterTalked = 2000015;
constexpr int32_t kReachedRing = 2000017;
constexpr int kNormalVariablesUsed = 20;
// Event ids on the start map, clear of the other parts' ids.
constexpr int kPartyId = 40;
constexpr int kGreeterId = 41;
constexpr int kWalkerId = 42;
constexpr int kDoorId = 43;
// Basic byte setting 8: 1 makes every character step a whole tile (the editor's usual setting).
// With half-tile steps a tap of an arrow key moves half a tile, and the player could stand half in
// the cliff row or half on a door, which then fires only when stepped onto again.
constexpr size_t kByteWholeTileSteps = 8;

const char* const kHero = "CharaChip/Hero.png";
const char* const kFriend = "CharaChip/Friend.png";
const char* const kGreeter = "CharaChip/Greeter.png";
const char* const kWalker = "CharaChip/Walker.png";
// The chime: the committed tone of the sound tests (the values part plays the same file).
constexpr const char* kChimeSource = GAME_SOURCE_DIR "/tests/fixtures/sound/tone.wav";
const char* const kChime = "SE/chime.wav";

// A character image in the demo's char-chip layout: six cells of 32 x 48 across, four rows.
platform::PixelBuffer Figure(uint32_t colour) {
    return testsupport::CharChipPixels(6, 32, 48, colour, true);
}

EventPage PageOf(uint8_t startType, const std::string& graphic, std::vector<EventCommand> commands) {
    commands.push_back(Command(-1));
    EventPage page = Page(std::move(commands));
    page.condition.startType = startType;
    page.graphicFile = graphic;
    return page;
}

// The event that runs the command takes this route now.
EventCommand RouteOfThisEvent(std::vector<MoveCommand> steps) {
    return WithRoute(Command(201, {-1}), Route(std::move(steps)));
}

// A page that runs once per map: its self variable 0 turns it off.
EventPage Once(std::vector<EventCommand> commands) {
    EventPage page = PageOf(kAutorun, "", std::move(commands));
    page.condition = Conditions({{kThisSelf0, ConditionComparison::Equal, 0}}, kAutorun);
    return page;
}

// A door: a wooden tile the player walks into, and the transfer it leads to (tiles, fading).
MapEventData Door(int id, int x, int y, int map, int toX, int toY) {
    EventPage page = PageOf(kPlayerTouch, "", {Command(130, {-1, toX, toY, map, kFadeTransfer})});
    page.tileGraphicId = kWood;
    return Event(id, x, y, {page}, "Door");
}

testsupport::GameMap RingRoad() {
    testsupport::GameMap ring;
    ring.loop = 1;
    ring.file.text = "Ring road";
    ring.file.width = kRingWidth;
    ring.file.height = kRingHeight;
    ring.file.tiles.assign(static_cast<size_t>(3 * kRingWidth * kRingHeight), kEmptyTileId);
    for (int x = 0; x < kRingWidth; ++x) {
        for (int y = 0; y < kRingHeight; ++y) {
            const bool edge = y == 0 || y == kRingHeight - 1;
            ring.file.tiles[testsupport::MapTileIndex(kRingWidth, kRingHeight, 0, x, y)] =
                edge ? kStone : (y == kRingHeight / 2 ? kSand : kGrass);
        }
    }
    // Arriving the first time marks the ring road as reached.
    EventPage arrival = Once({RouteOfThisEvent({Step(28, {kThisSelf0, 1}), Step(28, {kReachedRing, 1})})});
    ring.file.events = {Door(1, 20, 1, kStartMap, 2, 5), Event(2, 0, 0, {arrival}, "Arrival")};
    return ring;
}

void AddWalkableMaps(testsupport::GameFolderContent& content) {
    content.settings.byteSettings[kByteWholeTileSteps] = 1;
    content.normalVariables = std::max(content.normalVariables, kNormalVariablesUsed);
    content.images.emplace_back(kHero, Figure(RgbColour(60, 90, 200)));
    content.images.emplace_back(kFriend, Figure(RgbColour(200, 70, 70)));
    content.images.emplace_back(kGreeter, Figure(RgbColour(230, 180, 40)));
    content.images.emplace_back(kWalker, Figure(RgbColour(120, 60, 160)));
    content.soundEffects.push_back(kChime);
    const bool chimeWritten = std::any_of(content.dataFiles.begin(), content.dataFiles.end(),
                                          [](const auto& file) { return file.first == kChime; });
    if (!chimeWritten) {
        if (std::optional<std::vector<uint8_t>> chime = platform::ReadFileBytes(kChimeSource))
            content.dataFiles.push_back({kChime, std::string(chime->begin(), chime->end())});
    }

    // The party forms on the first frame, once (set-variable options 0: left + right).
    EventPage party =
        Once({Command(121, {kFollowerSpacing, kFriendSteps, 0, 0}), Command(270, {kReplaceMember, 1}, {kHero}),
              Command(270, {kReplaceMember, 2}, {kFriend}), RouteOfThisEvent({Step(28, {kThisSelf0, 1})})});
    // The greeter, right of the start, chimes and greets a player who walks into it.
    EventPage greeter =
        PageOf(kPlayerTouch, kGreeter,
               {RouteOfThisEvent({Step(28, {kGreeterTalked, 1}), Step(46, {0})}),
                Command(101, {}, {"Hello, traveller!\nThe door at the west edge leads to the ring road."})});
    // The walker paces to and fro, and nods and chimes at the action key.
    EventPage walker = PageOf(kActionKey, kWalker, {RouteOfThisEvent({Step(26), Step(46, {0})})});
    walker.route = Route({Step(2), Step(2), Step(2), Step(2), Step(1), Step(1), Step(1), Step(1)},
                         kRouteRepeat | kRouteSkipBlocked);
    walker.route.moveType = 1;
    walker.route.moveFrequency = 2;

    content.mapEvents.push_back(Event(kPartyId, 1, 1, {party}, "Party"));
    content.mapEvents.push_back(Event(kGreeterId, 10, 5, {greeter}, "Greeter"));
    content.mapEvents.push_back(Event(kWalkerId, 14, 6, {walker}, "Walker"));
    content.mapEvents.push_back(Door(kDoorId, 0, 5, kRingMap, 20, 7));
    content.moreMaps.push_back(RingRoad());
}

const demo::PartRegistration kWalkableMaps(30, "walkable maps", AddWalkableMaps);

}  // namespace
