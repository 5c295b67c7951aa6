// Per-frame cost of the map scene's state: the map update with its events walking, and events
// choosing steps through the collision test (every walker tests the characters around its
// target), events moving by their pages with the player and the party walking. Figures are time
// per game frame. Crowds of 100 and 500 walk a 100 x 100 map; a larger crowd walks a larger map,
// made of 100 x 100 blocks that each hold 500 of it laid out as the crowd of 500, so that every
// walker has the same company at any crowd size and the cost of a frame should grow with the
// number of walkers alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "services/game_random.h"
#include "services/input_state.h"
#include "shell/startup.h"

namespace map_bench {

// Frames a crowd walks before the timed frames: four rounds of the player's circle.
constexpr int kWarmUpFrames = 256;

// Walkers per 100 x 100 block of the map.
constexpr int kBlockCrowd = 500;
constexpr int kBlockTiles = 100;

// Blocks across and down for a crowd.
int BlocksAcross(int count) {
    const int blocks = std::max(1, (count + kBlockCrowd - 1) / kBlockCrowd);
    return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(blocks))));
}
int BlocksDown(int count) {
    const int blocks = std::max(1, (count + kBlockCrowd - 1) / kBlockCrowd);
    return (blocks + BlocksAcross(count) - 1) / BlocksAcross(count);
}

// The first tile of the block that walker i of a crowd of `count` starts in.
int BlockOriginX(int i, int count) {
    return kBlockTiles * ((i / kBlockCrowd) % BlocksAcross(count));
}
int BlockOriginY(int i, int count) {
    return kBlockTiles * ((i / kBlockCrowd) / BlocksAcross(count));
}

// A map of passable floor for a crowd of `count` events, the player on it.
void BuildFloor(int count) {
    TileSize = 32;
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    FrameTimeFactor = 1;
    TheBasicSettings = BasicSettings();
    CurrentMap = Game_MapState();
    CurrentMap.mapId = 1;
    CurrentMap.mapData.header.width = kBlockTiles * BlocksAcross(count);
    CurrentMap.mapData.header.height = kBlockTiles * BlocksDown(count);
    CurrentMap.mapData.ResetLayers();
    for (auto& layer : CurrentMap.mapData.tiles)
        for (auto& column : layer)
            for (int32_t& cell : column) cell = 1;
    CurrentMap.tileFlags.assign(64, 0);
    Player = Game_Player();
    Player.x = Player.y = 100;
    GameRandom(kRandomSet, 1);
}

// The floor with a crowd of `count` events, each with a graphic, spread over it.
void BuildMap(int count) {
    BuildFloor(count);
    for (int i = 0; i < count; ++i) {
        const int j = i % kBlockCrowd;
        Game_Event event;
        event.characterId = i;
        event.graphicFile = "npc.png";
        event.x = 2 * BlockOriginX(i, count) + 4 + (j * 7) % 190;
        event.y = 2 * BlockOriginY(i, count) + 4 + (j * 13) % 190;
        event.realX = HalfTilesToQuarterPixels(event.x);
        event.realY = HalfTilesToQuarterPixels(event.y);
        CurrentMap.events.push_back(event);
    }
}

void MapUpdateWithWalkingEvents(benchmark::State& state) {
    BuildMap(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (Game_Event& event : CurrentMap.events)
            if (!event.IsMoving()) event.MoveRandom();
        CurrentMap.Update();
    }
}
BENCHMARK(MapUpdateWithWalkingEvents)->Arg(100)->Arg(500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Events built from map records whose pages move them, half by a repeating custom route and half
// at random, every step checking for touching the player; the player walks in circles under
// held keys with five followers, checking the events it arrives on.
void MapFrameWithPagedEventsAndParty(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BuildFloor(count);
    CurrentMap.events.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int j = i % kBlockCrowd;
        MapEventData record;
        record.id = i;
        record.x = BlockOriginX(i, count) + 2 + (j * 7) % 95;
        record.y = BlockOriginY(i, count) + 2 + (j * 13) % 95;
        EventPage& page = record.pages[0];
        page.graphicFile = "npc.png";
        page.condition.startType = 4;
        page.route.moveType = (i % 2 == 0) ? 1 : 2;
        page.route.moveFrequency = 0;
        page.route.routeFlags = kRouteRepeat | kRouteSkipBlocked;
        for (uint8_t code : {2, 0, 1, 3}) {
            MoveCommand step;
            step.code = code;
            page.route.commands.push_back(step);
        }
        CurrentMap.mapData.events.push_back(record);
        CurrentMap.events.emplace_back(1, record);
    }
    Player.MoveTo(100, 100, true);
    for (Game_Character& follower : Player.followers) follower.graphicFile = "friend.png";
    Player.ResetFollowers();
    TheInputState = InputState();
    static constexpr int kCircle[4] = {6, 2, 4, 8};
    int frame = 0;
    auto runFrame = [&] {
        TheInputState.dir8 = TheInputState.dir4 = kCircle[(frame++ / 64) % 4];
        CurrentMap.Update();
        Player.Update(1, 1);
    };
    // The crowd sets off in step, and its first frames cost several times a later one; a large
    // crowd is timed over a few hundred frames only, so without this its figure would be mostly
    // the start while a small crowd's is the walk.
    for (int i = 0; i < kWarmUpFrames; ++i) runFrame();
    for (auto _ : state) runFrame();
}
BENCHMARK(MapFrameWithPagedEventsAndParty)->Arg(100)->Arg(500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void PassabilityOfEveryHalfTile(benchmark::State& state) {
    BuildMap(0);
    for (auto _ : state) {
        int passable = 0;
        for (int y = 0; y < 199; ++y)
            for (int x = 0; x < 199; ++x) passable += CurrentMap.IsPassable(x, y, 6, 1, false) ? 1 : 0;
        benchmark::DoNotOptimize(passable);
    }
}
BENCHMARK(PassabilityOfEveryHalfTile)->Unit(benchmark::kMicrosecond);

}  // namespace map_bench
