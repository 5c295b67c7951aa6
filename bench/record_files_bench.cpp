// Loading the largest record files of real games and the saves that stand for them: a map of
// 500 x 500 tiles with 2,000 events of 100 pages each (a 38 MB file); the largest save of a long
// game (data/save_file.h: the largest map with its tiles and 10,000 events, ten series of 100,000
// variables, 100,000 string variables of 80 bytes, the self variables of 10,000 common events and
// of 1,000 events on 400 maps), read and applied; and a crafted save whose variables hold one more
// map of 50,000,000 empty self-variable events (50 MB). Figures are the time of one load, the file's
// size, the bytes charged to the memory budget of data files or saves, the heap the loaded records
// hold (the C library's count of bytes in use) and the peak resident size of the process (run each
// benchmark in a process of its own for that one; it includes making the file).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "data/data_cursor.h"
#include "data/game_files.h"
#include "data/map_data.h"
#include "data/paths.h"
#include "interpreter/variable_store.h"
#include "save/save_manager.h"
#include "support/data_file_writer.h"
#include "support/records_writer.h"
#include "support/save_file_writer.h"
#include "support/save_game_world.h"
#include "support/temp_folder.h"
#include "support/variable_part_writer.h"

namespace record_files_bench {

constexpr double kMegabyte = 1024.0 * 1024.0;

// Bytes the C library's heap has handed out and not taken back.
double HeapInUse() {
    return static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd);
}

double PeakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0 / kMegabyte;
}

// A page of a town's people as the editor writes it, 173 stored bytes: a graphic, a walking route
// and four commands.
EventPage TownsfolkPage(int number) {
    using namespace testsupport;
    EventPage page = Page({Command(101, {}, {"Good morning!"}), Command(121, {2000000 + number % 100, 0, 1, 0x100}),
                           Command(499), Command(0)});
    page.graphicFile = "CharaChip/Merchant.png";
    page.route = Route({Step(1), Step(2), Step(3), Step(4)}, kRouteRepeat | kRouteSkipBlocked);
    return page;
}

void MapLoadOfTwoThousandEventsOfAHundredPages(benchmark::State& state) {
    using namespace testsupport;
    MapFileContent content;
    content.width = content.height = 500;
    content.tiles.resize(3 * 500 * 500);
    for (size_t i = 0; i < content.tiles.size(); ++i) content.tiles[i] = static_cast<int32_t>(i % 600);
    for (int e = 0; e < 2000; ++e) {
        std::vector<EventPage> pages;
        for (int p = 0; p < 100; ++p) pages.push_back(TownsfolkPage(p));
        content.events.push_back(Event(e, e % 500, e / 500, std::move(pages), "Townsfolk"));
    }
    const std::vector<uint8_t> bytes = MapFileBytes(content);
    content = MapFileContent();
    const TempFolder folder;
    folder.Write("Data/Map001.mps", bytes.data(), bytes.size());
    const std::string oldDataPath = DataPath;
    DataPath = folder.Path() + "/Data/";

    bool loaded = false;
    double charged = 0;
    double held = 0;
    for (auto _ : state) {
        MapData map;
        const double before = HeapInUse();
        const int64_t chargedBefore = DataFileBytesCharged();
        loaded = LoadMapFile(map, "Map001.mps");
        charged = static_cast<double>(DataFileBytesCharged() - chargedBefore);
        held = HeapInUse() - before;
        benchmark::DoNotOptimize(map);
    }
    DataPath = oldDataPath;
    if (!loaded) state.SkipWithError("the map was refused");
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / kMegabyte;
    state.counters["charged_MB"] = charged / kMegabyte;
    state.counters["heap_MB"] = held / kMegabyte;
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}
BENCHMARK(MapLoadOfTwoThousandEventsOfAHundredPages)->Unit(benchmark::kMillisecond)->Iterations(3);

// The game of the largest save: the start map is the largest map the runtime reads, with its
// tiles and 10,000 events.
testsupport::GameFolderContent LargestMapGame() {
    using namespace testsupport;
    GameFolderContent content = SaveTestGameContent();
    content.normalVariables = 100000;
    MapFileContent map;
    map.width = kMaxMapSide;
    map.height = static_cast<int32_t>(kMaxMapCells / kMaxMapSide);
    map.tiles.resize(static_cast<size_t>(3 * kMaxMapCells));
    for (size_t i = 0; i < map.tiles.size(); ++i) map.tiles[i] = static_cast<int32_t>(i % 40);
    for (int e = 0; e < 10000; ++e) map.events.push_back(Event(e, e % 1000, e / 1000, {TownsfolkPage(e)}));
    content.startMapContent = std::move(map);
    return content;
}

void SaveLoadOfTheLargestSave(benchmark::State& state) {
    testsupport::SaveGameWorld world(LargestMapGame());
    world.RunFrames(1);
    Variables.mapSelf.assign(400, std::vector<std::vector<int32_t>>(1000, std::vector<int32_t>(10, 3)));
    Variables.series.assign(10, std::vector<int32_t>(100000, 5));
    Variables.strings.assign(100000, std::string(80, 's'));
    Variables.commonSelf.assign(10000, std::vector<int32_t>(100, 1));
    Variables.commonSelfStrings.assign(10000, std::vector<std::string>(5, "self"));
    if (!TheSaveManager.Save(1, kDefaultSaveName)) {
        state.SkipWithError("the save was not written");
        return;
    }
    const double size = static_cast<double>(GameFileSize(world / "Save/SaveData01.sav"));
    double charged = 0;
    bool applied = true;
    for (auto _ : state) {
        state.PauseTiming();
        world.RunFrames(1);
        TheSaveManager.Reset();
        const int64_t chargedBefore = SaveDataBytesCharged();
        state.ResumeTiming();
        applied = TheSaveManager.Load(1, true, false, kDefaultSaveName) && TheSaveManager.ApplyPendingLoad();
        state.PauseTiming();
        // A read into the snapshot and one into the live game.
        charged = static_cast<double>(SaveDataBytesCharged() - chargedBefore) / 2;
        state.ResumeTiming();
        if (!applied) break;
    }
    if (!applied) state.SkipWithError("the save was not applied");
    state.counters["file_MB"] = size / kMegabyte;
    state.counters["charged_MB"] = charged / kMegabyte;
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}
BENCHMARK(SaveLoadOfTheLargestSave)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writing a save, which is read back first to see that it can be loaded: the largest save (range
// 1) and that of a game at its start (range 0).
void SaveWrite(benchmark::State& state) {
    const bool largest = state.range(0) != 0;
    testsupport::SaveGameWorld world(largest ? LargestMapGame() : testsupport::SaveTestGameContent());
    world.RunFrames(1);
    if (largest) {
        Variables.mapSelf.assign(400, std::vector<std::vector<int32_t>>(1000, std::vector<int32_t>(10, 3)));
        Variables.series.assign(10, std::vector<int32_t>(100000, 5));
        Variables.strings.assign(100000, std::string(80, 's'));
        Variables.commonSelf.assign(10000, std::vector<int32_t>(100, 1));
        Variables.commonSelfStrings.assign(10000, std::vector<std::string>(5, "self"));
    }
    bool written = true;
    for (auto _ : state) {
        written = TheSaveManager.Save(1, kDefaultSaveName);
        if (!written) break;
    }
    if (!written) state.SkipWithError("the save was not written");
    state.counters["file_MB"] = static_cast<double>(GameFileSize(world / "Save/SaveData01.sav")) / kMegabyte;
}
BENCHMARK(SaveWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void SaveLoadOfFiftyMillionEmptySelfVariableEvents(benchmark::State& state) {
    using namespace testsupport;
    SaveGameWorld world;
    world.RunFrames(1);
    constexpr int32_t kEvents = 50000000;
    ByteWriter part;
    part.Int32(12345).Int32(2).Int32(0).Int32(kEvents).Zeros(kEvents);
    const std::vector<uint8_t> rest = VariablePartBytes(VariablePart());
    part.Bytes(std::vector<uint8_t>(rest.begin() + 8, rest.end()));
    SaveFileContent save = DefaultSaveContent(142);
    save.parts[kPartVariables] = part.Data();
    part = ByteWriter();
    {
        const std::vector<uint8_t> file = SaveFileBytes(save);
        world.folder.Write(SaveFilePath(1, kDefaultSaveName), file.data(), file.size());
    }
    save = SaveFileContent();
    bool loaded = false;
    double held = 0;
    for (auto _ : state) {
        TheSaveManager.Reset();
        const double before = HeapInUse();
        loaded = TheSaveManager.Load(1, true, false, kDefaultSaveName) && TheSaveManager.ApplyPendingLoad();
        held = HeapInUse() - before;
    }
    state.counters["loaded"] = loaded ? 1 : 0;
    state.counters["heap_MB"] = held / kMegabyte;
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}
BENCHMARK(SaveLoadOfFiftyMillionEmptySelfVariableEvents)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace record_files_bench
