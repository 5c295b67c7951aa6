// What the cells of cached images cost when game data asks for fine divisions: an autotile of
// 8192 x 8192 pixels cut at tile size 16 into half-tile cells (8 x 8 pixels), a save whose pictures
// name one file in thousands of divisions, and the frame after them, when every picture leaves its
// image under a spelling of its own. The counters say what was made: cell handles, entries, file
// reads (each one a decode), and whether an image loaded afterwards still gets a handle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/data_cursor.h"
#include "data/paths.h"
#include "data/save_file.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "services/image_cache.h"
#include "support/cell_image_writer.h"
#include "support/temp_folder.h"

#include "picture_save_part.h"

namespace image_cells_bench {

// The data folder of one benchmark, with file reads counted through the platform's reader.
struct CountedDataFolder {
    testsupport::TempFolder folder;
    int64_t reads = 0;

    CountedDataFolder() {
        DataPath = folder.Path() + "/";
        platform::SetGameFileReader([this](const std::string& path) -> std::optional<std::vector<uint8_t>> {
            ++reads;
            return platform::ReadFileBytes(platform::ResolveGamePath(path));
        });
    }
    ~CountedDataFolder() {
        platform::SetGameFileReader({});
        platform::DeleteAllImages();
    }
};

// Whether a small image loaded after the cells were made still gets a handle.
double AnotherImageLoads(const std::string& path) {
    const int image = platform::LoadImage(path);
    if (image == -1) return 0;
    platform::DeleteImage(image);
    return 1;
}

void BM_FineAutotile(benchmark::State& state) {
    CountedDataFolder data;
    const int side = static_cast<int>(state.range(0));
    testsupport::WriteCellGridPng(data.folder / "fine.png", side, side, 8, 8);
    testsupport::WriteCellGridPng(data.folder / "small.png", 16, 16, 8, 8);
    platform::ForgetGamePathCache();
    double cells = 0, another = 0;
    for (auto _ : state) {
        LoadImageCached(8, 8, kCellSizePixels, "fine.png");
        state.PauseTiming();
        cells = static_cast<double>(TheImageCache.imageHandleLists.at(0).size() - 1);
        another = AnotherImageLoads(DataPath + "small.png");
        ReleaseCachedImages();
        state.ResumeTiming();
    }
    state.counters["cells"] = cells;
    state.counters["another image loads"] = another;
}
BENCHMARK(BM_FineAutotile)->Arg(2048)->Arg(8192)->Iterations(1)->Unit(benchmark::kMillisecond);

// The side of the saved pictures' image: large enough for 32,767 divisions of fewer than 10,000
// cells each.
constexpr int kPictureSide = 512;

// The first `count` divisions (across, down) of the picture image with fewer than 10,000 cells,
// the finest first, so that the save holds as many cells as it can.
std::vector<std::pair<int32_t, int32_t>> Divisions(int count) {
    std::vector<std::pair<int32_t, int32_t>> divisions;
    for (int32_t across = kPictureSide; across >= 1 && static_cast<int>(divisions.size()) < count; --across)
        for (int32_t down = std::min(kPictureSide, 9999 / across); down >= 1; --down) {
            if (static_cast<int>(divisions.size()) == count) break;
            divisions.emplace_back(across, down);
        }
    return divisions;
}

// The picture part of a save: `count` pictures showing "Picture\a.png", picture i under spelling
// `i` of the name when `spellings`, each in a division of its own unless `oneDivision`.
std::vector<uint8_t> SavedPictures(int count, bool spellings, bool oneDivision) {
    PictureList list;
    const std::vector<std::pair<int32_t, int32_t>> divisions = Divisions(count);
    for (int i = 0; i < count; ++i) {
        Picture& p = list.pictures.emplace_back();
        p.number = i;
        std::string name = "Picture\\aaaaaaaaaaaaaaa.png";
        // Bit b of i upper-cases letter b: one file, up to 32,768 names.
        if (spellings)
            for (int b = 0; b < 15; ++b)
                if ((i >> b) & 1) name[8 + static_cast<size_t>(b)] = 'A';
        p.fileName = p.cacheFileName = name;
        p.divX = oneDivision ? 1 : divisions.at(static_cast<size_t>(i)).first;
        p.divY = oneDivision ? 1 : divisions.at(static_cast<size_t>(i)).second;
        p.opacityTarget = 255;
    }
    return bench_support::PictureSavePart(list);
}

void BM_LoadSaveOfOneFileInManyDivisions(benchmark::State& state) {
    CountedDataFolder data;
    const int count = static_cast<int>(state.range(0));
    std::filesystem::create_directories(data.folder / "Picture");
    testsupport::WriteCellGridPng(data.folder / "Picture/aaaaaaaaaaaaaaa.png", kPictureSide, kPictureSide, 8, 8);
    testsupport::WriteCellGridPng(data.folder / "small.png", 16, 16, 8, 8);
    platform::ForgetGamePathCache();
    const std::vector<uint8_t> part = SavedPictures(count, false, false);
    double images = 0, entries = 0, reads = 0, another = 0;
    for (auto _ : state) {
        data.reads = 0;
        SaveDataCursor.LoadForReading(part);
        SaveFormatVersion = kSaveFormatVersion;
        ActivePictures.ReadSave(true);
        state.PauseTiming();
        images = platform::CountImages();
        entries = static_cast<double>(ThePictureImageCache.entries.size());
        reads = static_cast<double>(data.reads);
        another = AnotherImageLoads(DataPath + "small.png");
        ActivePictures.Clear(true);
        state.ResumeTiming();
    }
    state.counters["image handles"] = images;
    state.counters["entries"] = entries;
    state.counters["file reads"] = reads;
    state.counters["another image loads"] = another;
}
BENCHMARK(BM_LoadSaveOfOneFileInManyDivisions)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(32767)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The frame after a save of `count` pictures, each showing the one file under a spelling of its
// own, in which every picture leaves its image for another (a show over the whole range): every
// spelling is a name that no picture uses any more, tested against every picture.
void BM_ReleasePassOfManySpellings(benchmark::State& state) {
    CountedDataFolder data;
    const int count = static_cast<int>(state.range(0));
    std::filesystem::create_directories(data.folder / "Picture");
    testsupport::WriteCellGridPng(data.folder / "Picture/aaaaaaaaaaaaaaa.png", 16, 16, 8, 8);
    platform::ForgetGamePathCache();
    const std::vector<uint8_t> part = SavedPictures(count, true, true);
    SaveDataCursor.LoadForReading(part);
    SaveFormatVersion = kSaveFormatVersion;
    ActivePictures.ReadSave(true);
    for (auto _ : state) {
        state.PauseTiming();
        for (Picture& p : ActivePictures.pictures) {
            NoteImageUse(kImageLeftByPicture, p.number, p.fileName);
            p.fileName = p.cacheFileName = "Picture\\b.png";
        }
        state.ResumeTiming();
        ReleaseUnusedImages();
    }
    state.counters["pictures"] = static_cast<double>(ActivePictures.pictures.size());
    ActivePictures.Clear(true);
}
BENCHMARK(BM_ReleasePassOfManySpellings)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(32767)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace image_cells_bench
