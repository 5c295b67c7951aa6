// Whole games walked with scripted keys: the program runs in this process on a virtual clock,
// headless, and the map scene is checked frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/map_data.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "platform/input.h"
#include "platform/input_keymap.h"
#include "shell/outer_loop.h"
#include "state/shell_state.h"
#include "support/game_folder_writer.h"
#include "support/in_process_game.h"
#include "support/map_image_writer.h"
#include "support/records_writer.h"
#include "support/sound_writers.h"

namespace {

using namespace testsupport;

// Tile-set tile 3 is a wall; map 1 is 40 x 30 tiles, larger than the 20 x 15 tiles of the screen.
constexpr int kWall = 3;
constexpr int kMapWidth = 40;
constexpr int kMapHeight = 30;
// Self variable 1 of a map event: its commands set it to tell that they ran.
constexpr int32_t kThisSelf0 = 1100000;
constexpr int32_t kThisSelf1 = 1100001;
constexpr int32_t SelfOneOf(int event) {
    return 1000000 + 10 * event + 1;
}
// Event ids of map 1.
constexpr int kPartyEvent = 1;
constexpr int kSignEvent = 2;
constexpr int kChestEvent = 3;
constexpr int kWalkerEvent = 4;
constexpr int kDoorEvent = 5;
// The game steps whole tiles; a step takes 16 frames at the default speed.
constexpr size_t kByteWholeTileSteps = 8;
constexpr int kFramesPerStep = 16;

// Tiles of a map: floor everywhere on the lowest layer, walls where `wall` says, nothing above.
std::vector<int32_t> Tiles(int width, int height, bool (*wall)(int x, int y, int w, int h)) {
    std::vector<int32_t> tiles(static_cast<size_t>(3 * width * height), kEmptyTileId);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            tiles[MapTileIndex(width, height, 0, x, y)] = wall(x, y, width, height) ? kWall : 0;
    return tiles;
}

// The command that gives the event running it a route setting its self variable (the route reads
// this event's self variables as its own).
EventCommand MarkSelf(int32_t selfVariable, std::vector<MoveCommand> more = {}) {
    std::vector<MoveCommand> steps{Step(28, {selfVariable, 1})};
    steps.insert(steps.end(), more.begin(), more.end());
    return WithRoute(Command(201, {-1}), Route(steps));
}

MapEventData EventWithPage(int id, int x, int y, uint8_t kind, const std::string& graphic,
                           std::vector<EventCommand> commands) {
    EventPage page = Page(commands);
    page.commands.push_back(Command(-1));
    page.condition.startType = kind;
    page.graphicFile = graphic;
    return Event(id, x, y, {page});
}

// The walking game: the party forms by an autorun event on the first frame; a sign below the
// start (action key), a chest to its left (touch), a walker on a route, and a door three tiles
// up that leads to map 2, which loops horizontally.
GameFolderContent WalkingGame() {
    GameFolderContent content;
    content.settings.byteSettings[kByteWholeTileSteps] = 1;
    // The tile set: tile 3 is a wall.
    TilesetEntry tileset;
    tileset.images = {"MapChip/DemoTiles.png"};
    tileset.terrainTags.assign(48, 0);
    tileset.chipFlags.assign(48, 0);
    tileset.chipFlags[32 + kWall] = 0x0F;
    content.tileset = tileset;
    // Every graphic the events and the party show (a missing one is reported and stops the run).
    for (const char* graphic : {"Hero.png", "Friend.png", "Walker.png", "Sign.png", "Chest.png"})
        content.images.emplace_back(graphic, CharChipPixels(6, 32, 48, platform::RgbColour(90, 90, 200), true));
    content.soundEffects = {"SE/Chime.wav"};
    content.dataFiles = {{"SE/Chime.wav", WavFile(SineTone(2205, 880, 22050, 0.3), 1, 22050)}};
    MapFileContent first;
    first.text = "Field";
    first.width = kMapWidth;
    first.height = kMapHeight;
    first.tiles = Tiles(kMapWidth, kMapHeight,
                        [](int x, int y, int w, int h) { return x == 0 || y == 0 || x == w - 1 || y == h - 1; });
    MapEventData party =
        EventWithPage(kPartyEvent, 1, 1, 1, "",
                      {Command(270, {2, 1}, {"Hero.png"}), Command(270, {2, 2}, {"Friend.png"}), MarkSelf(kThisSelf0)});
    party.pages[0].condition = Conditions({{kThisSelf0, ConditionComparison::Equal, 0}}, 1);
    MapEventData walker = EventWithPage(kWalkerEvent, 20, 20, 0, "Walker.png", {});
    walker.pages[0].route = Route({Step(2), Step(2), Step(1), Step(1)}, kRouteRepeat | kRouteSkipBlocked);
    walker.pages[0].route.moveType = 1;
    walker.pages[0].route.moveFrequency = 0;
    first.events = {
        party,
        EventWithPage(kSignEvent, 3, 6, 0, "Sign.png", {MarkSelf(kThisSelf1)}),
        EventWithPage(kChestEvent, 2, 5, 3, "Chest.png", {MarkSelf(kThisSelf1, {Step(46, {0})})}),
        walker,
        EventWithPage(kDoorEvent, 3, 2, 3, "", {Command(130, {-1, 4, 7, 2})}),
    };
    content.startMapContent = first;
    GameMap second;
    second.loop = 1;
    second.file.text = "Ring";
    second.file.tiles = Tiles(20, 15, [](int, int y, int, int h) { return y == 0 || y == h - 1; });
    content.moreMaps = {second};
    return content;
}

platform::InputFrame Holding(int scanCode) {
    platform::InputFrame frame;
    frame.Hold(scanCode);
    return frame;
}

// The pass at which the game is under way: the first map and the party are set up.
constexpr int kStarted = 3;

TEST(WalkingGame, ThePartyFormsAndTheCameraFollowsTheLeaderWithTheFollowerTrailing) {
    InProcessGame game(WalkingGame());
    int ended = -1;
    std::vector<int64_t> onScreen;
    int result = game.Run([&](int pass) {
        if (pass == kStarted) {
            EXPECT_EQ(CurrentMap.mapId, 1);
            EXPECT_EQ(Player.graphicFile, "Hero.png");
            EXPECT_EQ(Player.followers[0].graphicFile, "Friend.png");
            EXPECT_EQ(CurrentMap.displayX, 0);
            platform::SetInputFrame(Holding(platform::scan::kRight));
        }
        if (pass > kStarted) onScreen.push_back(int64_t{Player.realX} - CurrentMap.displayX);
        if (pass == kStarted + 20 * kFramesPerStep) {
            platform::SetInputFrame(platform::InputFrame{});
            ended = pass;
        }
        if (ended > 0 && pass == ended + 2 * kFramesPerStep) ShellState.SceneState = kSceneEnd;
    });
    EXPECT_EQ(result, kExitSuccess);
    // 20 steps right from x 6; the follower two steps behind (the default spacing), and both
    // stand on their cells.
    EXPECT_EQ(Player.x, 46);
    EXPECT_EQ(Player.followers[0].x, 42);
    EXPECT_EQ(Player.followers[0].y, Player.y);
    EXPECT_EQ(Player.followers[0].realX, 42 * 64);
    // The camera moved once the player passed the screen's centre and holds it there.
    EXPECT_GT(CurrentMap.displayX, 0);
    ASSERT_FALSE(onScreen.empty());
    EXPECT_EQ(onScreen.back(), 2 * (640 - 32));
    for (size_t i = 1; i < onScreen.size(); ++i) EXPECT_LE(std::llabs(onScreen[i] - onScreen[i - 1]), 8) << i;
}

TEST(WalkingGame, EventsStartByTheActionKeyAndByTouch) {
    InProcessGame game(WalkingGame());
    int32_t signAfterKey = -1;
    int result = game.Run([&](int pass) {
        // Facing down at the sign: the decide key starts it.
        if (pass == kStarted) platform::SetInputFrame(Holding(platform::scan::kSpace));
        if (pass == kStarted + 1) platform::SetInputFrame(platform::InputFrame{});
        if (pass == kStarted + 5) {
            signAfterKey = GetNumberVariable(SelfOneOf(kSignEvent));
            // Walking left into the chest.
            platform::SetInputFrame(Holding(platform::scan::kLeft));
        }
        if (pass == kStarted + 10) ShellState.SceneState = kSceneEnd;
    });
    EXPECT_EQ(result, kExitSuccess);
    EXPECT_EQ(signAfterKey, 1);
    EXPECT_EQ(GetNumberVariable(SelfOneOf(kChestEvent)), 1);
    EXPECT_EQ(Player.x, 6) << "the chest stands in the way";
    EXPECT_EQ(Player.direction, 4);
}

TEST(WalkingGame, TheRouteEventWalksAndTheDoorLoadsTheSecondMapWhichLoops) {
    InProcessGame game(WalkingGame());
    std::vector<int32_t> walkerX;
    int arrived = -1;
    int32_t gatheredX = -1;
    std::vector<int64_t> onScreen;
    bool wrapped = false;
    int result = game.Run([&](int pass) {
        if (CurrentMap.mapId == 1 && CurrentMap.events.size() > 3) walkerX.push_back(CurrentMap.events[3].x);
        // The walker walks its route first; then the player walks up to the door.
        if (pass == kStarted + 100) platform::SetInputFrame(Holding(platform::scan::kUp));
        if (arrived < 0 && CurrentMap.mapId == 2) {
            arrived = pass;
            gatheredX = Player.followers[0].x;
            platform::SetInputFrame(Holding(platform::scan::kLeft));
        }
        if (arrived > 0 && pass > arrived) {
            // Where the player is drawn: on a looping map the display position wraps as well.
            onScreen.push_back(Player.ScreenX(true));
            wrapped = wrapped || Player.x > 30;
        }
        if (arrived > 0 && pass == arrived + 12 * kFramesPerStep) ShellState.SceneState = kSceneEnd;
        if (pass > 600) ShellState.SceneState = kSceneEnd;
    });
    EXPECT_EQ(result, kExitSuccess);
    ASSERT_GT(arrived, 0) << "the door did not lead to map 2";
    // The walker's route took it to the right and back while the player walked to the door.
    ASSERT_FALSE(walkerX.empty());
    EXPECT_EQ(*std::max_element(walkerX.begin(), walkerX.end()), 44);
    EXPECT_EQ(*std::min_element(walkerX.begin(), walkerX.end()), 40);
    // The transfer placed the player on tile (4, 7) and gathered the followers there.
    EXPECT_EQ(gatheredX, 8);
    // Walking left across the edge of the looping map: the player comes out on the right and the
    // picture does not jump.
    EXPECT_TRUE(wrapped);
    for (size_t i = 1; i < onScreen.size(); ++i) EXPECT_LE(std::llabs(onScreen[i] - onScreen[i - 1]), 2) << i;
}

}  // namespace
