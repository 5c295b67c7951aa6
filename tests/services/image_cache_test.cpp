// The image cache: loading and dividing by cell counts or cell sizes, sharing an entry by name,
// the error reports, reloading after a graphics reset, releasing; and LoadDividedImage.
#include "services/image_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "services/image_failures.h"
#include "support/cell_image_writer.h"
#include "support/data_path_scope.h"
#include "support/fresh_graphics.h"
#include "support/temp_folder.h"

namespace {

using testsupport::CellColour;

// A data folder of its own, an empty cache and popup history, Japanese messages.
class ImageCacheTest : public ::testing::Test {
protected:
    ImageCacheTest() : data_(folder_.Path() + "/") {
        ReleaseCachedImages();
        ErrorPopupHistory().clear();
        SystemLanguage = kLanguageJapanese;
    }
    ~ImageCacheTest() override {
        ReleaseCachedImages();
        ErrorPopupHistory().clear();
    }
    // Writes a cell-grid PNG into the data folder.
    void WriteGrid(const std::string& name, int width, int height, int cellWidth, int cellHeight, int tint = 0) {
        std::filesystem::create_directories(std::filesystem::path(folder_ / name).parent_path());
        ASSERT_TRUE(testsupport::WriteCellGridPng(folder_ / name, width, height, cellWidth, cellHeight, tint));
        platform::ForgetGamePathCache();
    }
    // The entry's handle list, or an empty list when the name has none.
    static std::vector<int32_t> Handles(const std::string& name) {
        auto it = TheImageCache.imageIndexByName.find(name);
        if (it == TheImageCache.imageIndexByName.end()) return {};
        return TheImageCache.imageHandleLists[static_cast<size_t>(it->second)];
    }
    static int Across(const std::string& name) {
        return TheImageCache.imageCellsAcross[static_cast<size_t>(TheImageCache.imageIndexByName.at(name))];
    }
    static int Down(const std::string& name) {
        return TheImageCache.imageCellsDown[static_cast<size_t>(TheImageCache.imageIndexByName.at(name))];
    }
    // The pixel at (x, y) of an image, or 0 for an invalid handle.
    static uint32_t PixelOf(int image, int x, int y) {
        const platform::PixelBuffer pixels = platform::ReadImagePixels(image);
        return pixels.Contains(x, y) ? pixels.At(x, y) : 0;
    }

    testsupport::FreshGraphics graphics_;
    testsupport::TempFolder folder_;
    testsupport::DataPathScope data_;
};

TEST_F(ImageCacheTest, CellSizesDivideTheImageAndCellsComeRowByRow) {
    WriteGrid("MapChip/tiles.png", 256, 128, 32, 32);
    ASSERT_TRUE(LoadImageCached(32, 32, kCellSizePixels, "MapChip\\tiles.png"));
    EXPECT_EQ(Across("MapChip\\tiles.png"), 8);
    EXPECT_EQ(Down("MapChip\\tiles.png"), 4);
    const std::vector<int32_t> handles = Handles("MapChip\\tiles.png");
    ASSERT_EQ(handles.size(), 1u + 8 * 4);
    EXPECT_EQ(platform::GetImageSize(handles[0]).width, 256);
    // Cell (2, 1) is handle 1 + 1 x 8 + 2 = 11: a 32 x 32 image of that cell's colour.
    const int cell = handles[11];
    EXPECT_EQ(platform::GetImageSize(cell).width, 32);
    EXPECT_EQ(platform::GetImageSize(cell).height, 32);
    EXPECT_EQ(PixelOf(cell, 0, 0), CellColour(2, 1));
    EXPECT_EQ(PixelOf(cell, 31, 31), CellColour(2, 1));
    EXPECT_EQ(PixelOf(handles.back(), 0, 0), CellColour(7, 3));
    EXPECT_TRUE(ErrorPopupHistory().empty());
}

TEST_F(ImageCacheTest, ANameIsLoadedOnceAndKeepsItsFirstDivision) {
    WriteGrid("chara.png", 96, 128, 32, 32);
    ASSERT_TRUE(LoadImageCached(3, 4, kCellCounts, "chara.png"));
    const std::vector<int32_t> first = Handles("chara.png");
    const int images = platform::CountImages();
    ASSERT_TRUE(LoadImageCached(1, 1, kCellCounts, "chara.png"));
    ASSERT_TRUE(LoadImageCached(16, 16, kCellSizePixels, "chara.png"));
    EXPECT_EQ(Handles("chara.png"), first);
    EXPECT_EQ(Across("chara.png"), 3);
    EXPECT_EQ(Down("chara.png"), 4);
    EXPECT_EQ(platform::CountImages(), images);
    EXPECT_EQ(TheImageCache.imageHandleLists.size(), 1u);
}

TEST_F(ImageCacheTest, DivisionsThatCannotBeMadeLeaveTheWholeImageOnly) {
    WriteGrid("a.png", 100, 50, 33, 25);
    struct Case {
        int x, y, mode;
        int across, down;
        const char* why;
    };
    const Case cases[] = {
        {3, 2, kCellCounts, 3, 2, "counts: cells of 33 x 25, the remainder in no cell"},
        {200, 10, kCellSizePixels, 0, 5, "a cell wider than the image"},
        {0, 0, kCellCounts, 0, 0, "no cells"},
        {-3, 2, kCellCounts, 0, 2, "a negative count"},
        {101, 1, kCellCounts, 0, 1, "cells narrower than a pixel"},
        {4, 1000000, kCellCounts, 4, 0, "a huge count allocates nothing"},
    };
    for (const Case& c : cases) {
        ReleaseCachedImages();
        ASSERT_TRUE(LoadImageCached(c.x, c.y, c.mode, "a.png")) << c.why;
        EXPECT_EQ(Across("a.png"), c.across) << c.why;
        EXPECT_EQ(Down("a.png"), c.down) << c.why;
        EXPECT_EQ(Handles("a.png").size(), 1u + static_cast<size_t>(c.across * c.down)) << c.why;
    }
    ReleaseCachedImages();
    ASSERT_TRUE(LoadImageCached(3, 2, kCellCounts, "a.png"));
    const std::vector<int32_t> handles = Handles("a.png");
    for (int c = 0; c < 3; ++c) {
        const int cell = handles[static_cast<size_t>(1 + 3 + c)];  // row 1
        EXPECT_EQ(platform::GetImageSize(cell).width, 33);
        EXPECT_EQ(platform::GetImageSize(cell).height, 25);
        EXPECT_EQ(PixelOf(cell, 0, 0), CellColour(c, 1)) << "cell starts at x = " << c * 33;
    }
}

// One-pixel cells would make a handle per pixel: a division of more than kMaxImageCells cells
// divides into nothing, for the cache and for the callers that keep their cells, while the
// tallest tile set at the smallest tile size (8 x 1024 tiles of 16 pixels) is cut whole.
TEST_F(ImageCacheTest, ADivisionIntoMoreCellsThanOneImageMayHaveDividesIntoNothing) {
    WriteGrid("fine.png", 130, 130, 10, 10);
    WriteGrid("edge.png", 128, 128, 8, 8);
    WriteGrid("MapChip/tall.png", 8 * 16, 1024 * 16, 16, 16);
    struct Case {
        const char* name;
        int x, y, mode;
        int across, down;
    } const cases[] = {
        {"fine.png", 1, 1, kCellSizePixels, 0, 0},      // 130 x 130 = 16900 cells
        {"fine.png", 130, 127, kCellCounts, 0, 0},      // 16510 cells
        {"edge.png", 1, 1, kCellSizePixels, 128, 128},  // 16384 cells: just within
        {"MapChip/tall.png", 16, 16, kCellSizePixels, 8, 1024},
    };
    for (const Case& c : cases) {
        ReleaseCachedImages();
        ASSERT_TRUE(LoadImageCached(c.x, c.y, c.mode, c.name)) << c.name;
        EXPECT_EQ(Across(c.name), c.across) << c.name << " " << c.x;
        EXPECT_EQ(Down(c.name), c.down) << c.name << " " << c.x;
        EXPECT_EQ(platform::CountImages(), 1 + c.across * c.down) << c.name << " " << c.x;
    }
    // The last tile of the tall set is its own colour.
    EXPECT_EQ(PixelOf(Handles("MapChip/tall.png").back(), 15, 15), CellColour(7, 1023));
    ReleaseCachedImages();
    std::vector<int32_t> handles;
    const int image = LoadDividedImage("fine.png", 130, 130, &handles, false);
    EXPECT_EQ(handles, std::vector<int32_t>{image});
    EXPECT_EQ(platform::CountImages(), 1);
    EXPECT_TRUE(ErrorPopupHistory().empty());
}

// The cache holds at most kMaxCachedImageCells cells: past that a division divides into nothing,
// and every other image still gets its handle. Released, the cache has its room again.
TEST_F(ImageCacheTest, TheCellsOfAllEntriesStayWithinTheCachesRoom) {
    constexpr int kSide = 128;  // one-pixel cells: kMaxImageCells each
    static_assert(int64_t{kSide} * kSide == kMaxImageCells);
    constexpr int kFull = static_cast<int>(kMaxCachedImageCells / kMaxImageCells);
    std::vector<std::string> names;
    for (int i = 0; i <= kFull; ++i) {
        names.emplace_back(1, 'f');
        names.back().append(std::to_string(i)).append(".png");
        WriteGrid(names.back(), kSide, kSide, 8, 8);
    }
    for (int i = 0; i < kFull; ++i) {
        ASSERT_TRUE(LoadImageCached(1, 1, kCellSizePixels, names[static_cast<size_t>(i)]));
        ASSERT_EQ(Across(names[static_cast<size_t>(i)]), kSide) << i;
    }
    const std::string last = names.back();
    ASSERT_TRUE(LoadImageCached(1, 1, kCellSizePixels, last));
    EXPECT_EQ(Handles(last).size(), 1u);
    EXPECT_EQ(Across(last), 0);
    EXPECT_EQ(platform::CountImages(), kFull + 1 + kMaxCachedImageCells);
    // A reload makes the same cells again in the room the old ones leave.
    ASSERT_TRUE(ReloadCachedImages(1));
    EXPECT_EQ(platform::CountImages(), kFull + 1 + kMaxCachedImageCells);
    EXPECT_EQ(Handles("f0.png").size(), 1u + kMaxImageCells);
    const int other = platform::LoadImage(DataPath + "f0.png");
    EXPECT_GT(other, 0);
    platform::DeleteImage(other);
    ReleaseCachedImages();
    ASSERT_TRUE(LoadImageCached(1, 1, kCellSizePixels, last));
    EXPECT_EQ(Across(last), kSide);
    EXPECT_TRUE(ErrorPopupHistory().empty());
}

TEST_F(ImageCacheTest, ACellSizeBelowOnePixelIsRefused) {
    WriteGrid("a.png", 64, 64, 32, 32);
    for (auto [x, y] : {std::pair{0, 32}, {32, 0}, {-32, 32}}) {
        EXPECT_FALSE(LoadImageCached(x, y, kCellSizePixels, "a.png")) << x << " " << y;
        EXPECT_TRUE(Handles("a.png").empty());
    }
    EXPECT_TRUE(ErrorPopupHistory().empty());
    EXPECT_EQ(platform::CountImages(), 0);
}

TEST_F(ImageCacheTest, FailuresAreReportedAndAddNoEntry) {
    folder_.Write("clip.mp4", std::string("not a movie we can show"));
    folder_.Write("broken.png", std::string("not a picture"));
    platform::ForgetGamePathCache();
    const std::string data = DataPath;
    struct Case {
        std::string name;
        std::string popup;  // the three lines joined by "\n"; empty: none
    };
    const Case cases[] = {
        {"", ""},
        {"missing.png",
         "■LoadGraphic error:以下のファイルが見つかりません\n■エラー:「missing.png」が見つかりません\n\n"
         "ファイル読み込みエラー\u3000※このままプレイを続行すると強制終了の恐れがあります"},
        {"clip.mp4", "■LoadGraphic error:動画ファイルは読み込めません\nclip.mp4\n"},
        {"broken.png",
         "【アクセスエラー】ファイルにアクセスできませんでした。 \n"
         "WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。\n" +
             data + "broken.png"},
        // A drive path is taken as it stands, and names no file here.
        {"C:\\games\\a.png",
         "■LoadGraphic error:以下のファイルが見つかりません\n■エラー:「C:\\games\\a.png」が見つかりません\n\n"
         "ファイル読み込みエラー\u3000※このままプレイを続行すると強制終了の恐れがあります"},
    };
    for (const Case& c : cases) {
        ErrorPopupHistory().clear();
        EXPECT_FALSE(LoadImageCached(1, 1, kCellCounts, c.name)) << c.name;
        EXPECT_TRUE(TheImageCache.imageIndexByName.empty()) << c.name;
        if (c.popup.empty()) {
            EXPECT_TRUE(ErrorPopupHistory().empty()) << c.name;
        } else {
            ASSERT_EQ(ErrorPopupHistory().size(), 1u) << c.name;
            EXPECT_EQ(ErrorPopupHistory()[0], c.popup);
        }
    }
    EXPECT_EQ(platform::CountImages(), 0);
}

TEST_F(ImageCacheTest, AFailingFileIsReportedOncePerRunUnderAnySpellingAndByAnyLoader) {
    folder_.Write("broken.png", std::string("not a picture"));
    platform::ForgetGamePathCache();
    EXPECT_FALSE(LoadImageCached(4, 4, kCellCounts, "CharaChip/Greeter.png"));
    EXPECT_FALSE(LoadImageCached(1, 1, kCellCounts, "broken.png"));
    ASSERT_EQ(ErrorPopupHistory().size(), 2u);
    // The map scene asks again after every transfer and reset: each request tries the file again,
    // and none reports it again, whatever letter case or separators name it.
    ReleaseCachedImages();
    for (const char* name : {"CharaChip/Greeter.png", "charachip\\GREETER.PNG", "CharaChip/./Greeter.png",
                             "Other/../CharaChip//Greeter.png", "BROKEN.png"})
        EXPECT_FALSE(LoadImageCached(4, 4, kCellCounts, name)) << name;
    EXPECT_EQ(LoadDividedImage("charachip/greeter.png", 3, 3, nullptr, false), -1);
    EXPECT_EQ(ErrorPopupHistory().size(), 2u);
    // Another file is reported; a file that appears is loaded.
    EXPECT_FALSE(LoadImageCached(4, 4, kCellCounts, "CharaChip/Other.png"));
    EXPECT_EQ(ErrorPopupHistory().size(), 3u);
    WriteGrid("CharaChip/Greeter.png", 64, 64, 16, 16);
    EXPECT_TRUE(LoadImageCached(4, 4, kCellCounts, "charachip\\greeter.png"));
    // After the test-play data reload each file that still fails is reported once more.
    ForgetImageFailures();
    EXPECT_FALSE(LoadImageCached(1, 1, kCellCounts, "broken.png"));
    EXPECT_FALSE(LoadImageCached(1, 1, kCellCounts, "Broken.png"));
    EXPECT_EQ(ErrorPopupHistory().size(), 4u);
}

TEST_F(ImageCacheTest, ReloadInPlaceKeepsTheHandlesAndShowsTheNewPixels) {
    WriteGrid("a.png", 64, 32, 32, 32);
    ASSERT_TRUE(LoadImageCached(2, 1, kCellCounts, "a.png"));
    const std::vector<int32_t> before = Handles("a.png");
    WriteGrid("a.png", 64, 32, 32, 32, 200);
    ASSERT_TRUE(ReloadCachedImages(0));
    EXPECT_EQ(Handles("a.png"), before);
    EXPECT_EQ(PixelOf(before[0], 40, 0), CellColour(1, 0, 200));
    EXPECT_EQ(PixelOf(before[2], 0, 0), CellColour(1, 0, 200));
}

TEST_F(ImageCacheTest, ReloadAnewMakesNewHandlesWithTheStoredDivision) {
    WriteGrid("a.png", 64, 32, 32, 32);
    ASSERT_TRUE(LoadImageCached(32, 32, kCellSizePixels, "a.png"));
    const std::vector<int32_t> before = Handles("a.png");
    WriteGrid("a.png", 64, 32, 32, 32, 200);
    ASSERT_TRUE(ReloadCachedImages(1));
    const std::vector<int32_t> after = Handles("a.png");
    ASSERT_EQ(after.size(), 3u);
    for (int32_t old : before) EXPECT_FALSE(platform::IsImage(old));
    EXPECT_EQ(PixelOf(after[2], 0, 0), CellColour(1, 0, 200));
    EXPECT_EQ(platform::CountImages(), 3);
    // Other modes read the files and change nothing.
    EXPECT_TRUE(ReloadCachedImages(7));
    EXPECT_EQ(Handles("a.png"), after);
}

TEST_F(ImageCacheTest, ReloadStopsAtTheFirstMissingFile) {
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        WriteGrid(name, 32, 32, 16, 16);
        ASSERT_TRUE(LoadImageCached(2, 2, kCellCounts, name));
    }
    const std::vector<int32_t> cBefore = Handles("c.png");
    std::filesystem::remove(folder_ / "b.png");
    platform::ForgetGamePathCache();
    EXPECT_FALSE(ReloadCachedImages(1));
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_EQ(ErrorPopupHistory()[0],
              "■ReLoadGraphic error:ファイル " + DataPath + "b.png が見つかりません\nb.png\nファイル読み込みエラー\n");
    // "a.png" was reloaded, "b.png" kept its handles, "c.png" was not reached.
    EXPECT_EQ(Handles("c.png"), cBefore);
    for (int32_t handle : cBefore) EXPECT_TRUE(platform::IsImage(handle));
    EXPECT_TRUE(platform::IsImage(Handles("b.png")[0]));
}

TEST_F(ImageCacheTest, ReleaseDeletesEveryHandle) {
    WriteGrid("a.png", 32, 32, 16, 16);
    WriteGrid("b.png", 32, 32, 16, 16);
    ASSERT_TRUE(LoadImageCached(2, 2, kCellCounts, "a.png"));
    ASSERT_TRUE(LoadImageCached(1, 1, kCellCounts, "b.png"));
    EXPECT_EQ(platform::CountImages(), 5 + 2);
    EXPECT_TRUE(ReleaseCachedImages());
    EXPECT_EQ(platform::CountImages(), 0);
    EXPECT_TRUE(TheImageCache.imageIndexByName.empty());
    EXPECT_TRUE(TheImageCache.imageHandleLists.empty());
    EXPECT_TRUE(TheImageCache.imageCellsAcross.empty());
    EXPECT_TRUE(TheImageCache.imageCellsDown.empty());
}

TEST_F(ImageCacheTest, DividedImagesFillTheCallersList) {
    WriteGrid("Window/frame.png", 48, 48, 16, 16);
    std::vector<int32_t> handles = {99};
    const int image = LoadDividedImage("Window/frame.png", 3, 3, &handles, false);
    ASSERT_GT(image, 0);
    ASSERT_EQ(handles.size(), 10u);
    EXPECT_EQ(handles[0], image);
    EXPECT_EQ(PixelOf(handles[1 + 3 + 2], 0, 0), CellColour(2, 1));
    // 1 x 1 leaves the list alone; no list is fine too.
    std::vector<int32_t> untouched = {99};
    EXPECT_GT(LoadDividedImage("Window/frame.png", 1, 1, &untouched, false), 0);
    EXPECT_EQ(untouched, std::vector<int32_t>{99});
    EXPECT_GT(LoadDividedImage("Window/frame.png", 3, 3, nullptr, false), 0);
    EXPECT_TRUE(ErrorPopupHistory().empty());
    // Not the cache's business: nothing was added to it.
    EXPECT_TRUE(TheImageCache.imageIndexByName.empty());
}

TEST_F(ImageCacheTest, DividedImageFailures) {
    folder_.Write("broken.png", std::string("not a picture"));
    platform::ForgetGamePathCache();
    EXPECT_EQ(LoadDividedImage("", 1, 1, nullptr, false), -1);
    EXPECT_EQ(LoadDividedImage("missing.png", 1, 1, nullptr, true), -1);
    EXPECT_TRUE(ErrorPopupHistory().empty());
    EXPECT_EQ(LoadDividedImage("missing.png", 3, 2, nullptr, false), -1);
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_EQ(ErrorPopupHistory()[0],
              "■ファイル " + DataPath + "missing.png (分割 3,2)が見つかりません\n\nファイル読み込みエラー\n");
    // A file that is there but is no image is reported also in the quiet mode.
    ErrorPopupHistory().clear();
    EXPECT_EQ(LoadDividedImage("broken.png", 1, 1, nullptr, true), -1);
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_EQ(ErrorPopupHistory()[0].rfind("【ERROR】 ファイル[ broken.png ]が正常に読み込めませんでした。\n\n", 0),
              0u);
}

}  // namespace
