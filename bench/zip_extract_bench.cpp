// The cost of a zip download of many small files: unpacking it on the download worker (each
// entry found in its folder in any letter case and written through a staged file), and moving the
// files into the data at the next start, on the game thread before its first frame. The cost of a
// file must not grow with the number of files already in its folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/paths.h"
#include "services/zip_extract.h"
#include "support/temp_folder.h"
#include "support/zip_fixture.h"

namespace zip_extract_bench {

// `count` empty files named "f0", "f1", ... in one folder.
std::vector<testsupport::ZipSource> EmptyFiles(int64_t count) {
    std::vector<testsupport::ZipSource> files;
    for (int64_t i = 0; i < count; ++i) {
        std::string name = "f";  // not "f" + ...: GCC 12 takes that for an overlapping copy (-Wrestrict)
        name += std::to_string(i);
        files.push_back({name, ""});
    }
    return files;
}

void BM_UnzipEmptyEntries(benchmark::State& state) {
    const testsupport::TempFolder temp;
    const std::string zip = temp.Write("pack.zip", testsupport::MakeStoredZip(EmptyFiles(state.range(0))));
    int run = 0;
    for (auto _ : state) {
        const std::string out = temp / ("out" + std::to_string(run++));
        if (!ExtractZipArchive(zip, out)) state.SkipWithError("the archive was not unpacked");
        state.PauseTiming();
        std::filesystem::remove_all(out);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnzipEmptyEntries)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_ApplyDownloadedFiles(benchmark::State& state) {
    const testsupport::TempFolder game;
    const std::string savedBase = BasePath;
    const std::string savedData = DataPath;
    BasePath = game.Path() + "/";
    DataPath = BasePath + "Data/";
    const std::string zip = game.Write("pack.zip", testsupport::MakeStoredZip(EmptyFiles(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(game / "Data");
        ExtractZipArchive(zip, game / "Data/_NetDownloadData");
        state.ResumeTiming();
        ApplyDownloadedFiles();
    }
    BasePath = savedBase;
    DataPath = savedData;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyDownloadedFiles)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace zip_extract_bench
