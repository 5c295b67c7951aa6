// Picture::LoadImage and LoadPrivateImage: sharing through the picture image cache, division into
// cells, the failures reported, names in the player's documents folder and the screen captures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "state/screen_state.h"
#include "support/cell_image_writer.h"
#include "support/home_folder_scope.h"
#include "support/picture_world.h"
#include "support/temp_folder.h"

namespace {

using testsupport::CellColour;
using testsupport::PixelsOf;

class PictureImages : public ::testing::Test {
protected:
    // The colour at (x, y) of an image, 0 for an invalid handle.
    static uint32_t ColourAt(int image, int x, int y) {
        const platform::PixelBuffer pixels = PixelsOf(image);
        return pixels.Contains(x, y) ? pixels.At(x, y) : 0;
    }

    testsupport::PictureWorld world;
};

TEST_F(PictureImages, OneFileWithOneDivisionIsLoadedOnceForEveryPicture) {
    world.WriteGrid("Picture/a.png", 60, 20, 20, 20);
    ASSERT_TRUE(world.Add(1).LoadImage(3, 1, "Picture\\a.png"));
    ASSERT_TRUE(world.Add(2).LoadImage(3, 1, "Picture\\a.png"));
    EXPECT_EQ(world.At(1).graph, world.At(2).graph);
    EXPECT_EQ(world.At(1).patternGraphs, world.At(2).patternGraphs);
    EXPECT_EQ(world.At(1).patternGraphs.size(), 3u);
    ASSERT_EQ(ThePictureImageCache.entries.size(), 1u);
    // Another spelling of the same file shares the entry too.
    ASSERT_TRUE(world.Add(3).LoadImage(3, 1, "picture/A.PNG"));
    EXPECT_EQ(world.At(3).graph, world.At(1).graph);
    // Another division is another entry.
    ASSERT_TRUE(world.Add(4).LoadImage(1, 1, "Picture\\a.png"));
    EXPECT_NE(world.At(4).graph, world.At(1).graph);
    EXPECT_EQ(ThePictureImageCache.entries.size(), 2u);
    EXPECT_TRUE(world.TakePopups().empty());
}

// A division of its own is an entry of its own, but the file is read and decoded once: the later
// entries hold handles onto the first one's image, which stay good when it goes.
TEST_F(PictureImages, AFileInSeveralDivisionsIsDecodedOnce) {
    world.WriteGrid("Picture/a.png", 60, 20, 20, 20);
    int reads = 0;
    platform::SetGameFileReader([&](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        ++reads;
        return platform::ReadFileBytes(platform::ResolveGamePath(path));
    });
    struct Case {
        const char* name;
        int divX, divY;
        int cell;        // the pattern looked at
        int gridColumn;  // the cell of the written grid where that pattern starts
        int cellWidth;
    } const cases[] = {
        {"Picture\\a.png", 3, 1, 2, 2, 20},
        {"Picture\\a.png", 1, 1, 0, 0, 60},
        {"picture/A.PNG", 2, 1, 1, 1, 30},    // starts at x = 30
        {"Picture\\a.png", 6, 2, 11, 2, 10},  // starts at (50, 10)
    };
    int number = 0;
    for (const Case& c : cases) {
        Picture& p = world.Add(++number);
        ASSERT_TRUE(p.LoadImage(c.divX, c.divY, c.name)) << c.name;
    }
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(ThePictureImageCache.entries.size(), 4u);
    ReleasePictureImage(0);
    for (size_t k = 1; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const Picture& p = world.At(static_cast<int>(k) + 1);
        EXPECT_TRUE(platform::IsImage(p.graph)) << k;
        EXPECT_EQ(platform::GetImageSize(p.graph).width, 60) << k;
        const int32_t cell = p.patternGraphs.at(static_cast<size_t>(c.cell));
        EXPECT_EQ(platform::GetImageSize(cell).width, c.cellWidth) << k;
        EXPECT_EQ(ColourAt(cell, 0, 0), CellColour(c.gridColumn, 0)) << k;
    }
    platform::SetGameFileReader({});
    EXPECT_TRUE(world.TakePopups().empty());
}

// A file written anew (the file command's copy writes over it without a reload) reaches every
// division made from then on and every copy for one picture; the divisions made before keep what
// they show until they are released. The new file is decoded once for all of them.
TEST_F(PictureImages, AFileWrittenAnewIsDecodedAgainForANewDivision) {
    world.WriteGrid("Picture/a.png", 60, 20, 20, 20);
    ASSERT_TRUE(world.Add(1).LoadImage(1, 1, "Picture\\a.png"));
    world.WriteGrid("Picture/a.png", 60, 20, 20, 20, 1);
    int reads = 0;
    platform::SetGameFileReader([&](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        ++reads;
        return platform::ReadFileBytes(platform::ResolveGamePath(path));
    });
    ASSERT_TRUE(world.Add(2).LoadImage(3, 1, "Picture\\a.png"));
    ASSERT_TRUE(world.Add(3).LoadImage(2, 1, "picture/A.PNG"));
    Picture& copy = world.Add(4);
    ASSERT_TRUE(copy.LoadPrivateImage(3, 1, "Picture\\a.png"));
    platform::SetGameFileReader({});
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(ColourAt(world.At(2).patternGraphs.at(2), 0, 0), CellColour(2, 0, 1));
    EXPECT_EQ(ColourAt(world.At(3).patternGraphs.at(1), 0, 0), CellColour(1, 0, 1));
    EXPECT_EQ(ColourAt(copy.patternGraphs.at(1), 0, 0), CellColour(1, 0, 1));
    EXPECT_EQ(ColourAt(world.At(1).graph, 0, 0), CellColour(0, 0));
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(PictureImages, CellsComeRowByRowAndADivisionLargerThanTheImageMakesOneCell) {
    struct Case {
        int width, height, cellSize;
        int divX, divY;
        int cellWidth, cellHeight;
        int cells;      // the division the cells were made for: divX x divY
        bool reported;  // the division was larger than the image
    } const cases[] = {
        {64, 32, 16, 4, 2, 16, 16, 8, false},
        {50, 30, 12, 4, 4, 12, 7, 16, false},
        {64, 32, 16, 100, 1, 64, 32, 1, true},
        {64, 32, 16, 1, 33, 64, 32, 1, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string name = "Picture/grid" + std::to_string(++number) + ".png";
        world.WriteGrid(name, c.width, c.height, c.cellSize, c.cellSize);
        for (int load = 0; load < 2; ++load) {  // loaded, then taken from the cache
            Picture& p = world.Add(number);
            p.cellWidth = 5;
            ASSERT_TRUE(p.LoadImage(c.divX, c.divY, name)) << name;
            EXPECT_EQ(p.cellWidth, c.cellWidth) << name;
            EXPECT_EQ(p.cellHeight, c.cellHeight) << name;
            EXPECT_EQ(p.cellWidthStart, 5) << name;
            EXPECT_EQ(p.imageWidth, c.width) << name;
            EXPECT_EQ(p.imageHeight, c.height) << name;
            EXPECT_EQ(static_cast<int>(p.patternGraphs.size()), c.cells) << name;
            EXPECT_EQ(p.divX * p.divY, c.cells) << name;
            EXPECT_EQ(world.TakePopups().size(), c.reported && load == 0 ? 1u : 0u) << name;
        }
    }
    // Pattern k of the 4 x 2 division is cell (k mod 4, k / 4).
    const Picture& p = world.At(1);
    for (size_t k = 0; k < p.patternGraphs.size(); ++k) {
        const int cell = p.patternGraphs[k];
        EXPECT_EQ(platform::GetImageSize(cell).width, 16);
        EXPECT_EQ(ColourAt(cell, 0, 0), CellColour(static_cast<int>(k % 4), static_cast<int>(k / 4))) << k;
        EXPECT_EQ(ColourAt(cell, 15, 15), CellColour(static_cast<int>(k % 4), static_cast<int>(k / 4))) << k;
    }
}

// A division that a show refuses (10000 cells or more) can still reach a load from save data: it
// cuts no cells rather than thousands.
TEST_F(PictureImages, ADivisionOfTenThousandCellsCutsNone) {
    world.WriteGrid("Picture/big.png", 200, 200, 2, 2);
    const int before = platform::CountImages();
    ASSERT_TRUE(world.Add(1).LoadImage(100, 100, "Picture\\big.png"));
    EXPECT_TRUE(world.At(1).patternGraphs.empty());
    EXPECT_EQ(platform::CountImages(), before + 1);
    ASSERT_TRUE(world.Add(2).LoadImage(99, 101, "Picture\\big.png"));
    EXPECT_EQ(world.At(2).patternGraphs.size(), 9999u);
}

TEST_F(PictureImages, MissingAndUnreadableFilesAreReportedAndLeaveNoEntry) {
    world.folder.Write("Picture/bad.png", "not an image");
    const std::string data = world.folder.Path() + "/";
    struct Case {
        std::string name;
        std::string popup;  // empty: nothing reported
    } const cases[] = {
        {"", ""},
        {"<<ERROR>>", ""},
        {"Picture\\none.png",
         "【ピクチャ表示】ファイル読み込みエラー\n" + data + "Picture\\none.png が見つかりません\n"},
        {"<FRAME>", "【ピクチャ表示】ファイル読み込みエラー\n" + data + "<FRAME> が見つかりません\n"},
        {"Picture\\bad.png",
         "【ピクチャ表示】ファイル読み込みエラー\n" + data +
             "Picture\\bad.png を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(world.Add(1).LoadImage(1, 1, c.name)) << c.name;
        const std::vector<std::string> popups = world.TakePopups();
        if (c.popup.empty()) {
            EXPECT_TRUE(popups.empty()) << c.name;
        } else {
            ASSERT_EQ(popups.size(), 1u) << c.name;
            // Then the position line.
            EXPECT_EQ(popups[0].substr(0, c.popup.size()), c.popup) << c.name;
        }
        EXPECT_TRUE(ThePictureImageCache.entries.empty()) << c.name;
    }
}

// A name in the player's documents folder is an image of its own, never the data folder's file of
// the same name.
TEST_F(PictureImages, AMyGamesNameLoadsFromTheDocumentsFolderAsAnImageOfItsOwn) {
    testsupport::HomeFolderScope scope;
    const std::string folder = scope.home.MakeFolder("Documents/My Games/" + TheBasicSettings.GameTitle());
    testsupport::WriteCellGridPng(folder + "/a.png", 8, 8, 8, 8, 1);
    world.WriteGrid("a.png", 8, 8, 8, 8, 0);

    ASSERT_TRUE(world.Add(1).LoadImage(1, 1, "a.png"));
    ASSERT_TRUE(world.Add(2).LoadImage(1, 1, "<<MYGAMES>>a.png"));
    EXPECT_NE(world.At(1).graph, world.At(2).graph);
    EXPECT_EQ(ColourAt(world.At(1).graph, 0, 0), CellColour(0, 0, 0));
    EXPECT_EQ(ColourAt(world.At(2).graph, 0, 0), CellColour(0, 0, 1));
    // Letting one go releases that one only.
    world.At(1).erased = true;
    NoteImageUse(kImageLeftByPicture, 1, "a.png");
    ReleaseUnusedImages();
    EXPECT_FALSE(platform::IsImage(world.At(1).graph));
    EXPECT_TRUE(platform::IsImage(world.At(2).graph));
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(PictureImages, APrivateImageIsTheFileLoadedAgainWithCellsOfItsOwn) {
    world.WriteGrid("Picture/a.png", 40, 20, 20, 20);
    Picture& p = world.Add(1);
    ASSERT_TRUE(p.LoadImage(2, 1, "Picture\\a.png"));
    const int shared = p.graph;
    const std::vector<int32_t> sharedCells = p.patternGraphs;
    ASSERT_TRUE(p.LoadPrivateImage(2, 1, "Picture\\a.png"));
    EXPECT_NE(p.graph, shared);
    EXPECT_EQ(p.patternGraphs.size(), 2u);
    for (int32_t cell : p.patternGraphs) EXPECT_EQ(std::count(sharedCells.begin(), sharedCells.end(), cell), 0);
    EXPECT_EQ(ColourAt(p.patternGraphs[1], 0, 0), CellColour(1, 0));
    EXPECT_EQ(ThePictureImageCache.entries.size(), 1u);
    // No screen capture and no cache: a special name is a missing file.
    EXPECT_FALSE(p.LoadPrivateImage(1, 1, kScreenshotName));
    EXPECT_EQ(world.TakePopups().size(), 1u);
}

class PictureScreenshots : public PictureImages {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::OpenWindow(kWidth, kHeight, 32));
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
    }
    // Fills the screen with a colour and takes a full-screen capture of it.
    static int Capture(uint32_t colour) {
        platform::BackBuffer().Fill(colour);
        CurrentScreenState.fullCaptureRequest = 1;
        CurrentScreenState.fullCapturedThisFrame = 0;
        EXPECT_EQ(CurrentScreenState.CaptureScreen(kCaptureFull), 1);
        return CurrentScreenState.fullCaptureGraph;
    }

    static constexpr int kWidth = 64, kHeight = 48;
};

// The capture belongs to the screen state: pictures share it through a cache entry that owns only
// the cells it cut, so letting the pictures go, clearing the cache or reloading after a new
// capture never deletes a capture the screen state holds.
TEST_F(PictureScreenshots, ScreenshotPicturesShareTheCaptureAndTheCaptureOutlivesThem) {
    const int capture = Capture(platform::RgbColour(10, 20, 30));
    ASSERT_TRUE(world.Add(1).LoadImage(2, 1, kScreenshotName));
    ASSERT_TRUE(world.Add(2).LoadImage(2, 1, kScreenshotName));
    EXPECT_EQ(world.At(1).graph, capture);
    EXPECT_EQ(world.At(2).graph, capture);
    EXPECT_EQ(world.At(1).imageWidth, kWidth);
    EXPECT_EQ(world.At(1).cellWidth, kWidth / 2);
    const std::vector<int32_t> cells = world.At(1).patternGraphs;
    ASSERT_EQ(ThePictureImageCache.entries.size(), 1u);
    EXPECT_FALSE(ThePictureImageCache.entries[0].ownsGraph);

    for (int n : {1, 2}) {
        world.At(n).erased = true;
        NoteImageUse(kImageLeftByPicture, n, kScreenshotName);
    }
    UpdatePictures();
    EXPECT_TRUE(ActivePictures.pictures.empty());
    EXPECT_TRUE(ThePictureImageCache.entries.empty());
    for (int32_t cell : cells) EXPECT_FALSE(platform::IsImage(cell));
    EXPECT_TRUE(platform::IsImage(capture));
    EXPECT_EQ(CurrentScreenState.fullCaptureGraph, capture);

    ASSERT_TRUE(world.Add(3).LoadImage(1, 1, kScreenshotName));
    ActivePictures.Clear(true);
    EXPECT_TRUE(platform::IsImage(capture));
}

TEST_F(PictureScreenshots, ANewCaptureReloadsThePicturesThatShowIt) {
    Capture(platform::RgbColour(10, 20, 30));
    ASSERT_TRUE(world.Add(1).LoadImage(1, 1, kScreenshotName));
    world.At(1).fileName = kScreenshotName;
    const std::vector<int32_t> oldCells = world.At(1).patternGraphs;
    const int capture = Capture(platform::RgbColour(200, 100, 0));
    // Named in any letter case.
    ReloadImagesOfFile("<screenshot>");
    EXPECT_EQ(world.At(1).graph, capture);
    EXPECT_TRUE(platform::IsImage(capture));
    ASSERT_EQ(world.At(1).patternGraphs.size(), 1u);
    EXPECT_EQ(ColourAt(world.At(1).patternGraphs[0], 5, 5), platform::RgbColour(200, 100, 0));
    for (int32_t cell : oldCells) EXPECT_FALSE(platform::IsImage(cell));
    EXPECT_EQ(ThePictureImageCache.entries.size(), 1u);
    // A capture taken without a reload is still the one a later load shows.
    const int later = Capture(platform::RgbColour(0, 0, 250));
    ASSERT_TRUE(world.Add(2).LoadImage(1, 1, kScreenshotName));
    EXPECT_EQ(world.At(2).graph, later);
    EXPECT_EQ(ColourAt(world.At(2).patternGraphs.at(0), 5, 5), platform::RgbColour(0, 0, 250));
}

// After the graphics device was reset the captures are made again from their soft images, and a
// screenshot picture cuts its cells from the new capture; other pictures keep theirs.
TEST_F(PictureScreenshots, SplittingPatternsTakesTheRemadeCapture) {
    Capture(platform::RgbColour(10, 20, 30));
    for (int n : {1, 2}) ASSERT_TRUE(world.Add(n).LoadImage(2, 1, kScreenshotName));
    world.At(1).imageKind = kImageKindScreenshot;
    const std::vector<int32_t> cells = world.At(2).patternGraphs;
    ASSERT_EQ(CurrentScreenState.CaptureScreen(kCaptureRebuild), 0);
    const int remade = CurrentScreenState.fullCaptureGraph;
    for (int n : {1, 2}) world.At(n).SplitPatterns();
    EXPECT_EQ(world.At(1).graph, remade);
    ASSERT_EQ(world.At(1).patternGraphs.size(), 2u);
    EXPECT_EQ(platform::GetImageSize(world.At(1).patternGraphs[1]).width, kWidth / 2);
    EXPECT_EQ(ColourAt(world.At(1).patternGraphs[1], 0, 0), platform::RgbColour(10, 20, 30));
    EXPECT_EQ(world.At(2).patternGraphs, cells);
}

// Before the first map capture is taken the picture shows nothing, without a message; the capture
// then reloads it.
TEST_F(PictureScreenshots, AMapScreenshotShownBeforeTheFirstCaptureAppearsWithIt) {
    ASSERT_EQ(CurrentScreenState.mapCaptureGraph, -1);
    ASSERT_TRUE(world.Add(1).LoadImage(1, 1, kMapScreenshotName));
    world.At(1).fileName = kMapScreenshotName;
    EXPECT_TRUE(world.At(1).patternGraphs.empty());
    EXPECT_TRUE(ThePictureImageCache.entries.empty());
    EXPECT_TRUE(world.TakePopups().empty());

    platform::BackBuffer().Fill(platform::RgbColour(0, 90, 0));
    ASSERT_EQ(CurrentScreenState.CaptureScreen(kCaptureMap), 1);
    ReloadImagesOfFile(kMapScreenshotName);
    EXPECT_EQ(world.At(1).graph, CurrentScreenState.mapCaptureGraph);
    ASSERT_EQ(world.At(1).patternGraphs.size(), 1u);
    EXPECT_EQ(ColourAt(world.At(1).patternGraphs[0], 0, 0), platform::RgbColour(0, 90, 0));
    EXPECT_TRUE(world.TakePopups().empty());
}

}  // namespace
