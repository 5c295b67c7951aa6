// What reading the icon list costs: at every start, save load, reset key and screen or window
// mode change. A list of 4 MiB naming 199,728 distinct files that do not exist (one listing of
// the icon folder answers for all of them), and a list of a real game's size: 2,000 icons of
// 24 x 24 pixels, each named once. Both with the archive layer off and on (no archive there: each
// name could be served by one), and with names of ASCII or of Shift-JIS (a list in the game's
// code page, its files named in UTF-8 on the disk). The counters say what was looked up on the
// disk and opened.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "data/archive_layer.h"
#include "data/paths.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "support/cell_image_writer.h"
#include "support/temp_folder.h"
#include "text/font_manager.h"
#include "text/icon_list.h"

namespace icon_list_bench {

// The list file's bytes: at most the read limit, one name a line.
constexpr int kMissingNames = 199728;
constexpr int kMissingShiftJisNames = 190650;
constexpr int kRealIcons = 2000;
constexpr int kIconSide = 24;

// A data folder of one benchmark, with the archive layer switched as asked for its length.
struct IconDataFolder {
    testsupport::TempFolder folder;
    std::string oldDataPath = DataPath;

    explicit IconDataFolder(bool archives) {
        DataPath = folder.Path() + "/";
        folder.MakeFolder("BasicData");
        SetUseArchive(archives ? 1 : 0);
    }
    ~IconDataFolder() {
        SetUseArchive(0);
        DataPath = oldDataPath;
        GameFonts = FontManager();
        platform::DeleteAllImages();
    }
    void WriteList(const std::string& text) const {
        folder.Write("BasicData/EncodedIconList.xxxxx", text);
        platform::ForgetGamePathCache();
    }
};

void Run(benchmark::State& state, const IconDataFolder& /*data*/) {
    uint64_t lookups = 0, loads = 0;
    for (auto _ : state) {
        const uint64_t lookupsBefore = platform::PathLookupCount();
        const uint64_t loadsBefore = IconFilesLoaded();
        LoadIconList();
        lookups = platform::PathLookupCount() - lookupsBefore;
        loads = IconFilesLoaded() - loadsBefore;
    }
    state.counters["path lookups"] = static_cast<double>(lookups);
    state.counters["icon files tried"] = static_cast<double>(loads);
}

// "アイ" in Shift-JIS and in UTF-8.
constexpr const char* kShiftJisPrefix = "\x83\x41\x83\x43";
constexpr const char* kUtf8Prefix = "アイ";

void BM_IconListOfMissingNames(benchmark::State& state) {
    const IconDataFolder data(state.range(0) != 0);
    const bool shiftJis = state.range(1) != 0;
    std::string list;
    char line[32];
    // "m" and 15 digits and ".png": 21 bytes a line with its line feed (22 with "ア" for "m").
    for (int i = 0; i < (shiftJis ? kMissingShiftJisNames : kMissingNames); ++i) {
        std::snprintf(line, sizeof line, "%s%015d.png\n", shiftJis ? "\x83\x41" : "m", i);
        list += line;
    }
    data.WriteList(list);
    Run(state, data);
}
BENCHMARK(BM_IconListOfMissingNames)
    ->ArgNames({"archives", "shiftJis"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_IconListOfARealGame(benchmark::State& state) {
    const IconDataFolder data(state.range(0) != 0);
    const bool shiftJis = state.range(1) != 0;
    std::string list;
    char name[32];
    for (int i = 0; i < kRealIcons; ++i) {
        std::snprintf(name, sizeof name, "%s%04d.png", shiftJis ? kUtf8Prefix : "icon", i);
        testsupport::WriteCellGridPng(data.folder / ("BasicData/" + std::string(name)), kIconSide, kIconSide, 8, 8);
        if (shiftJis) std::snprintf(name, sizeof name, "%s%04d.png", kShiftJisPrefix, i);
        list += name;
        list += "\r\n";
    }
    data.WriteList(list);
    Run(state, data);
}
BENCHMARK(BM_IconListOfARealGame)
    ->ArgNames({"archives", "shiftJis"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace icon_list_bench
