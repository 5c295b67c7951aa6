// The walkable demo: a field larger than the screen with a pond and stone walls, the player with
// one follower, a villager who talks when touched (a chime until messages show), a walker on a
// route, and a door to a second map that loops around horizontally, with a door back. The field
// takes the place of the plain start map; events other parts put on the start map stand on it.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/map_data.h"
#include "demo_parts.h"
#include "platform/files.h"
#include "platform/pixel_buffer.h"
#include "support/game_folder_writer.h"
#include "support/records_writer.h"

namespace {

using testsupport::Command;
using testsupport::Conditions;
using testsupport::Event;
using testsupport::Page;
using testsupport::Route;
using testsupport::Step;
using testsupport::WithRoute;

// Tiles of the demo tile set: 0 grass, 1 water, 2 sand, 3 stone, 4 wood.
constexpr int32_t kGrass = 0;
constexpr int32_t kWater = 1;
constexpr int32_t kSand = 2;
constexpr int32_t kStone = 3;
constexpr int32_t kWood = 4;
constexpr int32_t kBlocked = 0x0F;

constexpr int kFieldWidth = 40;
constexpr int kFieldHeight = 30;
constexpr int kRingWidth = 20;
constexpr int kRingHeight = 15;

// Event page start types.
constexpr uint8_t kActionKey = 0;
constexpr uint8_t kAutorun = 1;
constexpr uint8_t kPlayerTouch = 3;
// This event's self variable 0.
constexpr int32_t kThisSelf0 = 1100000;
// Place-move options: a plain fade.
constexpr int32_t kFadeTransfer = 0x10;
// Normal variables the part sets, for whoever checks a run of the demo (the frame runner's
// report): 15 once the villager talked, 17 once the player reached the ring road.
constexpr int32_t kVillagerTalked = 2000015;
constexpr int32_t kReachedRing = 2000017;
constexpr int kNormalVariablesUsed = 20;

// Char-chip cells: three patterns across, eight direction rows down, 32 pixels each.
constexpr int kCell = 32;
constexpr int kPatterns = 3;
constexpr int kDirectionRows = 8;

const char* const kHero = "CharaChip/Hero.png";
const char* const kFriend = "CharaChip/Friend.png";
const char* const kVillager = "CharaChip/Villager.png";
const char* const kWalker = "CharaChip/Walker.png";
// The chime: the committed tone of the sound tests (the values part plays the same file).
constexpr const char* kChimeSource = GAME_SOURCE_DIR "/tests/fixtures/sound/tone.wav";
const char* const kChime = "SE/chime.wav";

// A char-chip of a round figure in `body` colour: each cell leans with its walking pattern, and
// a light spot shows where the row faces (rows in keypad order 2, 4, 6, 8, 1, 3, 7, 9).
platform::PixelBuffer CharaChip(uint32_t body) {
    static const int kFaceX[kDirectionRows] = {0, -1, 1, 0, -1, 1, -1, 1};
    static const int kFaceY[kDirectionRows] = {1, 0, 0, -1, 1, 1, -1, -1};
    platform::PixelBuffer image(kPatterns * kCell, kDirectionRows * kCell, 0);
    for (int row = 0; row < kDirectionRows; ++row) {
        for (int pattern = 0; pattern < kPatterns; ++pattern) {
            const int cx = pattern * kCell + kCell / 2 + (pattern - 1);
            const int cy = row * kCell + kCell / 2 + 2;
            for (int y = row * kCell; y < (row + 1) * kCell; ++y) {
                for (int x = pattern * kCell; x < (pattern + 1) * kCell; ++x) {
                    const double dx = (x - cx) / 11.0;
                    const double dy = (y - cy) / 13.0;
                    const double r = dx * dx + dy * dy;
                    if (r > 1.0) continue;
                    uint32_t colour = r > 0.75 ? platform::RgbColour(30, 30, 30) : body;
                    const double fx = x - (cx + 6 * kFaceX[row]);
                    const double fy = y - (cy - 4 + 5 * kFaceY[row]);
                    if (fx * fx + fy * fy < 9) colour = platform::RgbColour(250, 240, 210);
                    image.At(x, y) = colour | 0xFF000000u;
                }
            }
        }
    }
    return image;
}

// Layer 0 from `ground` (x, y) → TileId; the upper layers empty.
template <typename Ground>
std::vector<int32_t> MapTiles(int width, int height, Ground ground) {
    std::vector<int32_t> tiles(static_cast<size_t>(3 * width * height), kEmptyTileId);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) tiles[testsupport::MapTileIndex(width, height, 0, x, y)] = ground(x, y);
    return tiles;
}

int32_t FieldGround(int x, int y) {
    if (x == 0 || y == 0 || x == kFieldWidth - 1 || y == kFieldHeight - 1) return kStone;
    // A pond with a sandy shore.
    const int px = x - 24, py = y - 17;
    const int d = px * px + 2 * py * py;
    if (d < 30) return kWater;
    if (d < 48) return kSand;
    // A stone wall with a gap.
    if (x == 12 && y >= 12 && y <= 24 && y != 18) return kStone;
    return kGrass;
}

int32_t RingGround(int, int y) {
    if (y == 0 || y == kRingHeight - 1) return kStone;
    return y == kRingHeight / 2 ? kSand : kGrass;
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

// A door: a wooden tile the player bumps into, and the transfer it leads to (tiles, fading).
MapEventData Door(int id, int x, int y, int map, int toX, int toY) {
    EventPage page = PageOf(kPlayerTouch, "", {Command(130, {-1, toX, toY, map, kFadeTransfer, 0})});
    page.tileGraphicId = kWood;
    return Event(id, x, y, {page}, "Door");
}

void AddWalkableMaps(testsupport::GameFolderContent& content) {
    content.tileFlags.resize(16, 0);
    content.normalVariables = std::max(content.normalVariables, kNormalVariablesUsed);
    content.tileFlags[kWater] = kBlocked;
    content.tileFlags[kStone] = kBlocked;
    content.soundEffects.push_back(kChime);
    const bool chimeWritten = std::any_of(content.dataFiles.begin(), content.dataFiles.end(),
                                          [](const auto& file) { return file.first == kChime; });
    if (!chimeWritten) {
        if (std::optional<std::vector<uint8_t>> chime = platform::ReadFileBytes(kChimeSource))
            content.dataFiles.push_back({kChime, std::string(chime->begin(), chime->end())});
    }
    content.images.push_back({kHero, CharaChip(platform::RgbColour(60, 90, 200))});
    content.images.push_back({kFriend, CharaChip(platform::RgbColour(200, 70, 70))});
    content.images.push_back({kVillager, CharaChip(platform::RgbColour(230, 180, 40))});
    content.images.push_back({kWalker, CharaChip(platform::RgbColour(120, 60, 160))});

    // The party forms once, on the first frame: the page switches itself off through its self
    // variable 0.
    EventPage partyPage = PageOf(kAutorun, "",
                                 {Command(270, {2, 1}, {kHero}), Command(270, {2, 2}, {kFriend}),
                                  RouteOfThisEvent({Step(28, {kThisSelf0, 1})})});
    partyPage.condition = Conditions({{kThisSelf0, ConditionComparison::Equal, 0}}, kAutorun);
    // The villager, to the right of the start, chimes and greets a player who walks into it.
    EventPage villagerPage =
        PageOf(kPlayerTouch, kVillager,
               {RouteOfThisEvent({Step(28, {kVillagerTalked, 1}), Step(46, {0})}),
                Command(101, {}, {"Hello, traveller! The door up north leads to the ring road."})});
    // The walker paces up and down its street, and nods at the action key.
    EventPage walkerPage = PageOf(kActionKey, kWalker, {RouteOfThisEvent({Step(26), Step(46, {0})})});
    walkerPage.route = Route({Step(2), Step(2), Step(2), Step(2), Step(1), Step(1), Step(1), Step(1)},
                             kRouteRepeat | kRouteSkipBlocked);
    walkerPage.route.moveType = 1;
    walkerPage.route.moveFrequency = 2;

    testsupport::GameMapSpec field;
    field.name = "Field";
    field.width = kFieldWidth;
    field.height = kFieldHeight;
    field.tiles = MapTiles(kFieldWidth, kFieldHeight, FieldGround);
    field.events = {
        Event(1, 1, 1, {partyPage}, "Party"),
        Event(2, 9, 5, {villagerPage}, "Villager"),
        Event(3, 16, 9, {walkerPage}, "Walker"),
        // Walk right into the villager, then straight up to the door (past the save stones).
        Door(4, 8, 1, 2, 10, 8),
    };

    testsupport::GameMapSpec ring;
    ring.name = "Ring road";
    ring.width = kRingWidth;
    ring.height = kRingHeight;
    ring.loop = 1;
    ring.tiles = MapTiles(kRingWidth, kRingHeight, RingGround);
    // Arriving the first time marks the ring road as reached.
    EventPage arrival =
        PageOf(kAutorun, "", {RouteOfThisEvent({Step(28, {kThisSelf0, 1}), Step(28, {kReachedRing, 1})})});
    arrival.condition = Conditions({{kThisSelf0, ConditionComparison::Equal, 0}}, kAutorun);
    ring.events = {Door(1, 10, 1, 1, 8, 3), Event(2, 0, 0, {arrival}, "Arrival")};

    content.maps = {field, ring};
}

const demo::PartRegistration kWalkableMaps(10, "walkable maps", AddWalkableMaps);

}  // namespace
