// Writing and reading the save of a mid-sized game: a 100 x 100 map with 300 events, 5,000
// normal variables, 500 string variables, and a variable database of 20 types of 100 entries with
// 8 int and 2 string fields. The goal is 5 ms or less for each.
#include <benchmark/benchmark.h>

#include <string>

#include "data/database.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "save/save_manager.h"
#include "support/save_game_world.h"

namespace {

constexpr int kMapSide = 100;
constexpr int kEvents = 300;
constexpr int kVariables = 5000;
constexpr int kStrings = 500;
constexpr int kTypes = 20;
constexpr int kEntries = 100;

// Fills the running game of `world` up to the mid-sized game.
void GrowToMidSize(testsupport::SaveGameWorld& world) {
    world.RunFrames(1);
    CurrentMap.mapData.header.width = kMapSide;
    CurrentMap.mapData.header.height = kMapSide;
    CurrentMap.mapData.ResetLayers();
    int32_t tile = 0;
    for (auto& layer : CurrentMap.mapData.tiles)
        for (auto& column : layer)
            for (int32_t& cell : column) cell = tile++ % 40;
    for (int i = 0; i < kEvents; ++i) {
        Game_Event event;
        event.characterId = i;
        event.graphicFile = "CharaChip/people" + std::to_string(i % 8) + ".png";
        event.x = (i * 7) % (2 * kMapSide);
        event.y = (i * 13) % (2 * kMapSide);
        CurrentMap.events.push_back(event);
    }
    Variables.series[0].resize(kVariables);
    for (int i = 0; i < kVariables; ++i) Variables.series[0][static_cast<size_t>(i)] = i * 3;
    Variables.strings.resize(kStrings);
    for (int i = 0; i < kStrings; ++i) Variables.strings[static_cast<size_t>(i)] = "text number " + std::to_string(i);
    DbDataTable table;
    table.fieldCodes = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 2000, 2001};
    DbDataEntry entry;
    entry.ints = {1, 2, 3, 4, 5, 6, 7, 8};
    entry.strings = {"name", "a longer description of the entry"};
    table.entries.assign(kEntries, entry);
    VariableDatabase.tables.assign(kTypes, table);
    VariableDatabase.typeDefs.resize(kTypes);
}

void SaveWriteMidSizedGame(benchmark::State& state) {
    testsupport::SaveGameWorld world;
    GrowToMidSize(world);
    for (auto _ : state) benchmark::DoNotOptimize(TheSaveManager.Save(1, kDefaultSaveName));
}
BENCHMARK(SaveWriteMidSizedGame)->Unit(benchmark::kMillisecond);

void SaveReadMidSizedGame(benchmark::State& state) {
    testsupport::SaveGameWorld world;
    GrowToMidSize(world);
    TheSaveManager.Save(1, kDefaultSaveName);
    for (auto _ : state) {
        TheSaveManager.Reset();
        benchmark::DoNotOptimize(TheSaveManager.Load(1, false, false, kDefaultSaveName));
    }
}
BENCHMARK(SaveReadMidSizedGame)->Unit(benchmark::kMillisecond);

}  // namespace
