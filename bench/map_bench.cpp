// Per-frame cost of the map scene's state: the map update with its events walking, and events
// choosing steps through the collision test (every event against every other, as autonomous
// movement does), events moving by their pages with the player and the party walking. Figures
// are time per game frame.
#include <benchmark/benchmark.h>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "services/game_random.h"
#include "services/input_state.h"
#include "shell/startup.h"

namespace {

// A 100 x 100 map of passable floor with `count` events spread over it, each with a graphic.
void BuildMap(int count) {
    TileSize = 32;
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    FrameTimeFactor = 1;
    TheBasicSettings = BasicSettings();
    CurrentMap = Game_MapState();
    CurrentMap.mapId = 1;
    CurrentMap.mapData.header.width = 100;
    CurrentMap.mapData.header.height = 100;
    CurrentMap.mapData.ResetLayers();
    for (auto& layer : CurrentMap.mapData.tiles)
        for (auto& column : layer)
            for (int32_t& cell : column) cell = 1;
    CurrentMap.tileFlags.assign(64, 0);
    Player = Game_Player();
    Player.x = Player.y = 100;
    for (int i = 0; i < count; ++i) {
        Game_Event event;
        event.characterId = i;
        event.graphicFile = "npc.png";
        event.x = 4 + (i * 7) % 190;
        event.y = 4 + (i * 13) % 190;
        event.realX = HalfTilesToQuarterPixels(event.x);
        event.realY = HalfTilesToQuarterPixels(event.y);
        CurrentMap.events.push_back(event);
    }
    GameRandom(kRandomSet, 1);
}

void MapUpdateWithWalkingEvents(benchmark::State& state) {
    BuildMap(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (Game_Event& event : CurrentMap.events)
            if (!event.IsMoving()) event.MoveRandom();
        CurrentMap.Update();
    }
}
BENCHMARK(MapUpdateWithWalkingEvents)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// Events built from map records whose pages move them, half by a repeating custom route and half
// at random, every step checking for touching the player; the player walks in circles under
// held keys with five followers, checking the events it arrives on.
void MapFrameWithPagedEventsAndParty(benchmark::State& state) {
    BuildMap(0);
    const int count = static_cast<int>(state.range(0));
    CurrentMap.events.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        MapEventData record;
        record.id = i;
        record.x = 2 + (i * 7) % 95;
        record.y = 2 + (i * 13) % 95;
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
    for (auto _ : state) {
        TheInputState.dir8 = TheInputState.dir4 = kCircle[(frame++ / 64) % 4];
        CurrentMap.Update();
        Player.Update(1, 1);
    }
}
BENCHMARK(MapFrameWithPagedEventsAndParty)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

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

}  // namespace
