// What a save of filtered pictures costs when all of them show one file: each filtered picture
// makes a private copy of the image and cuts its cells from it. Two files: a small one in its
// finest division (99 x 101 cells of one pixel), where the copies' handles count, and a large one
// (1024 x 1024 pixels, 4 MiB), where their pixels do; in hard mode (copies drawn from the cached
// image) and in soft mode (copies of the file). The counters say what was made: the image handles
// in use, the copies and the MiB they hold, the file reads (each one a decode), and whether an
// image loaded afterwards still gets a handle.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/data_cursor.h"
#include "data/paths.h"
#include "data/save_file.h"
#include "pictures/picture_list.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "services/game_ini.h"
#include "support/cell_image_writer.h"
#include "support/temp_folder.h"

#include "picture_save_part.h"

namespace private_images_bench {

struct SavedFile {
    const char* name;
    int width, height;
    int divX, divY;
};
constexpr SavedFile kFinest{"Picture\\fine.png", 99, 101, 99, 101};
constexpr SavedFile kLarge{"Picture\\large.png", 1024, 1024, 1, 1};

// The picture part of a save: `count` pictures showing `file`, each inverted once.
std::vector<uint8_t> FilteredPictures(int count, const SavedFile& file) {
    PictureList list;
    for (int i = 0; i < count; ++i) {
        Picture& p = list.pictures.emplace_back();
        p.number = i;
        p.fileName = p.cacheFileName = file.name;
        p.divX = file.divX;
        p.divY = file.divY;
        p.opacityTarget = 255;
        p.filters = {{kPictureFilterInvert, 0, 0, 0, 0}};
    }
    return bench_support::PictureSavePart(list);
}

// Arguments: the pictures, the file (0 the finest division, 1 the large image), soft mode.
void BM_LoadSaveOfFilteredPicturesOfOneFile(benchmark::State& state) {
    testsupport::TempFolder folder;
    DataPath = folder.Path() + "/";
    int64_t reads = 0;
    platform::SetGameFileReader([&reads](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        ++reads;
        return platform::ReadFileBytes(platform::ResolveGamePath(path));
    });
    const int count = static_cast<int>(state.range(0));
    const SavedFile& file = state.range(1) == 0 ? kFinest : kLarge;
    SoftModeFlag = static_cast<int>(state.range(2));
    std::filesystem::create_directories(folder / "Picture");
    std::string path = file.name;
    path[7] = '/';
    testsupport::WriteCellGridPng(folder / path, file.width, file.height, 8, 8);
    testsupport::WriteCellGridPng(folder / "small.png", 16, 16, 8, 8);
    platform::ForgetGamePathCache();
    const std::vector<uint8_t> part = FilteredPictures(count, file);
    double images = 0, copies = 0, mebibytes = 0, fileReads = 0, another = 0;
    for (auto _ : state) {
        reads = 0;
        SaveDataCursor.LoadForReading(part);
        SaveFormatVersion = kSaveFormatVersion;
        ActivePictures.ReadSave(true);
        state.PauseTiming();
        images = platform::CountImages();
        copies = mebibytes = 0;
        for (const Picture& p : ActivePictures.pictures) {
            if (p.privateGraph == -1) continue;
            ++copies;
            const platform::ImageSize size = platform::GetImageSize(p.privateGraph);
            mebibytes += static_cast<double>(size.width) * size.height * 4 / (1 << 20);
        }
        fileReads = static_cast<double>(reads);
        const int small = platform::LoadImage(DataPath + "small.png");
        another = small == -1 ? 0 : 1;
        platform::DeleteImage(small);
        ActivePictures.Clear(true);
        state.ResumeTiming();
    }
    state.counters["image handles"] = images;
    state.counters["copies"] = copies;
    state.counters["copies MiB"] = mebibytes;
    state.counters["file reads"] = fileReads;
    state.counters["another image loads"] = another;
    SoftModeFlag = 0;
    platform::SetGameFileReader({});
    platform::DeleteAllImages();
}
BENCHMARK(BM_LoadSaveOfFilteredPicturesOfOneFile)
    ->Args({200, 0, 0})
    ->Args({200, 0, 1})
    ->Args({200, 1, 0})
    ->Args({200, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace private_images_bench
