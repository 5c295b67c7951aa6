// Writing, reading and applying the save of a mid-sized game. The mid-sized game: a start map of
// 100 x 100 tiles with 300 events of two pages (a walking route and 20 commands each) showing
// eight char-chip images, 5,000 normal variables and 500 string variables, a user database of 30
// types of 100 entries with 8 int and 2 string fields, and a variable database (saved) of 20
// types of 100 entries with 8 int and 2 string fields. The goal is 5 ms or less for each.
// Applying replaces the running game with the one read (ApplyPendingLoad: the databases are read
// again from the game's files, the map is set up from its file and the saved parts are applied);
// the reading before it is not timed there.
#include <benchmark/benchmark.h>

#include <string>

#include "data/database.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "save/save_manager.h"
#include "support/game_folder_writer.h"
#include "support/map_image_writer.h"
#include "support/records_writer.h"
#include "support/save_game_world.h"

namespace save_bench {

constexpr int kMapSide = 100;
constexpr int kEvents = 300;
constexpr int kCommandsPerPage = 20;
constexpr int kVariables = 5000;
constexpr int kStrings = 500;
constexpr int kTypes = 20;
constexpr int kUserTypes = 30;
constexpr int kEntries = 100;

// A database type of 8 int and 2 string fields with kEntries entries.
testsupport::DbTypeSpec MidSizedType(int number) {
    testsupport::DbTypeSpec type;
    type.name = "Type " + std::to_string(number);
    for (int f = 0; f < 8; ++f) type.fields.push_back({"Int " + std::to_string(f), false, f});
    type.fields.push_back({"Name", true, 0});
    type.fields.push_back({"Text", true, 0});
    for (int d = 0; d < kEntries; ++d) {
        type.dataNames.push_back("Entry " + std::to_string(d));
        type.entries.push_back({{1, 2, 3, 4, 5, 6, 7, d}, {"name", "a longer description of the entry"}});
    }
    return type;
}

// The game folder of the mid-sized game.
testsupport::GameFolderContent MidSizedGame() {
    using namespace testsupport;
    GameFolderContent content = SaveTestGameContent();
    content.normalVariables = kVariables;
    MapFileContent map;
    map.width = map.height = kMapSide;
    map.tiles.resize(static_cast<size_t>(3 * kMapSide * kMapSide));
    for (size_t i = 0; i < map.tiles.size(); ++i) map.tiles[i] = static_cast<int32_t>(i % 40);
    for (int i = 0; i < kEvents; ++i) {
        std::vector<EventCommand> commands;
        for (int c = 0; c < kCommandsPerPage; ++c) commands.push_back(Command(121, {2000000 + c, 2000001, c, 0x100}));
        commands.push_back(Command(0));
        EventPage walking = Page(commands);
        walking.graphicFile = "CharaChip/people" + std::to_string(i % 8) + ".png";
        walking.route = Route({Step(0), Step(1), Step(2), Step(3)}, kRouteRepeat | kRouteSkipBlocked);
        walking.route.moveType = 1;
        EventPage standing = walking;
        standing.condition = Conditions({{2000000 + i % 100, ConditionComparison::Equal, 1}});
        map.events.push_back(Event(i, (i * 7) % kMapSide, (i * 13) % kMapSide, {walking, standing}));
    }
    content.startMapContent = map;
    for (int i = 0; i < 8; ++i)
        content.images.emplace_back("CharaChip/people" + std::to_string(i) + ".png",
                                    CharChipPixels(3, 32, 48, 0xFF4060A0u + 0x101010u * static_cast<uint32_t>(i), false));
    for (int t = 0; t < kUserTypes; ++t) content.userTypes.push_back(MidSizedType(t));
    return content;
}

// Runs the first frame (the start map is entered) and fills the variables up to the mid-sized game.
void GrowToMidSize(testsupport::SaveGameWorld& world) {
    world.RunFrames(1);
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
    testsupport::SaveGameWorld world(MidSizedGame());
    GrowToMidSize(world);
    for (auto _ : state) benchmark::DoNotOptimize(TheSaveManager.Save(1, kDefaultSaveName));
}
BENCHMARK(SaveWriteMidSizedGame)->Unit(benchmark::kMillisecond);

void SaveReadMidSizedGame(benchmark::State& state) {
    testsupport::SaveGameWorld world(MidSizedGame());
    GrowToMidSize(world);
    TheSaveManager.Save(1, kDefaultSaveName);
    for (auto _ : state) {
        TheSaveManager.Reset();
        benchmark::DoNotOptimize(TheSaveManager.Load(1, false, false, kDefaultSaveName));
    }
}
BENCHMARK(SaveReadMidSizedGame)->Unit(benchmark::kMillisecond);

void SaveApplyMidSizedGame(benchmark::State& state) {
    testsupport::SaveGameWorld world(MidSizedGame());
    GrowToMidSize(world);
    TheSaveManager.Save(1, kDefaultSaveName);
    for (auto _ : state) {
        state.PauseTiming();
        // The frame after a load: the reset pass of the applied game.
        world.RunFrames(1);
        const bool read = TheSaveManager.Load(1, true, false, kDefaultSaveName);
        state.ResumeTiming();
        if (!read || !TheSaveManager.ApplyPendingLoad()) {
            state.SkipWithError("the save was not applied");
            break;
        }
    }
}
BENCHMARK(SaveApplyMidSizedGame)->Unit(benchmark::kMillisecond);

}  // namespace save_bench
