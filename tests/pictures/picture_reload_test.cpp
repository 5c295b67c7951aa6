// ReloadPictures after a screen reset: files reloaded in place or loaded anew, each picture taking
// its image again from where it came from (its file in the data or documents folder, its cut, its
// screen capture, its nine frame cells), its filters applied again and its movie resumed.
#include <gtest/gtest.h>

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
#include "platform/movie.h"
#include "platform/window.h"
#include "services/mask_screen.h"
#include "state/screen_state.h"
#include "support/cell_image_writer.h"
#include "support/home_folder_scope.h"
#include "support/map_image_writer.h"
#include "support/movie_writer.h"
#include "support/picture_world.h"

namespace {

using testsupport::CellColour;
using testsupport::PixelsOf;

class ReloadPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::OpenWindow(64, 48, 32));
        ScreenWidth = 64;
        ScreenHeight = 48;
        ScreenScale = 1;
        world.WriteGrid("Picture/grid.png", 64, 32, 16, 16);
        testsupport::WriteImagePng(world.folder / "Picture/frame.png", testsupport::NinePartPixels(8, 1));
        myGames = home.home.MakeFolder("Documents/My Games/" + TheBasicSettings.GameTitle());
        testsupport::WriteCellGridPng(myGames + "/mine.png", 16, 16, 8, 8, 2);
    }
    // The reload builds the mask screen again; the next test starts without one.
    void TearDown() override { ScreenMask = MaskScreen(); }
    static uint32_t ColourAt(int image, int x, int y) {
        const platform::PixelBuffer pixels = PixelsOf(image);
        return pixels.Contains(x, y) ? pixels.At(x, y) : 0;
    }
    Picture& Loaded(int number, int divX, int divY, const std::string& name) {
        return world.ShowImage(number, name, divX, divY, 0, 0);
    }
    // A picture showing the rectangle (10, 0)-(30, 5) of the grid, its cells fitted to the cut.
    void Cut(int number) {
        Picture& cut = Loaded(number, 1, 1, "Picture\\grid.png");
        cut.fileName = "<CUT/X10-30/Y0-5>Picture\\grid.png";
        cut.cut = 1;
        cut.cutX = 10;
        cut.cutWidth = 20;
        cut.cutHeight = 5;
        cut.cellWidth = cut.cellWidthStart = 20;
        cut.cellHeight = cut.cellHeightStart = 5;
    }

    testsupport::HomeFolderScope home;
    std::string myGames;
    testsupport::PictureWorld world;
};

TEST_F(ReloadPicturesTest, AWindowModeChangeLoadsEveryPictureAnewFromWhereItCame) {
    Loaded(1, 4, 2, "Picture\\grid.png");
    // A frame: nine cells; its divX and divY are its size.
    Picture& frame = Loaded(2, 3, 3, "Picture\\frame.png");
    frame.isShape = true;
    frame.divX = 100;
    frame.divY = 60;
    // A cut picture, fitted to its cut.
    Cut(3);
    // A division larger than the image: one whole cell.
    Loaded(4, 100, 1, "Picture\\grid.png");
    world.TakePopups();
    // The documents folder's image, not the data folder's.
    Loaded(5, 1, 1, "<<MYGAMES>>mine.png");
    // A filtered picture.
    Picture& filtered = Loaded(6, 1, 1, "Picture\\grid.png");
    filtered.filters.push_back({kPictureFilterInvert, 0, 0, 0, 0});
    filtered.ApplyFilter(filtered.filters.back());
    const int32_t oldPrivate = filtered.privateGraph;
    // The map capture.
    platform::BackBuffer().Fill(0xFF336699u);
    CurrentScreenState.CaptureScreen(kCaptureMap);
    Loaded(7, 1, 1, "<MAP_SCREENSHOT>");
    const int32_t oldCapture = CurrentScreenState.mapCaptureGraph;
    const int32_t oldGrid = world.At(1).graph;

    ReloadPictures(1);
    EXPECT_TRUE(world.TakePopups().empty());
    EXPECT_FALSE(platform::IsImage(oldGrid));

    const Picture& grid = world.At(1);
    EXPECT_TRUE(platform::IsImage(grid.graph));
    ASSERT_EQ(grid.patternGraphs.size(), 8u);
    EXPECT_EQ(ColourAt(grid.patternGraphs[5], 0, 0), CellColour(1, 1));

    EXPECT_EQ(world.At(2).patternGraphs.size(), 9u);
    EXPECT_EQ(world.At(2).divX, 100);
    EXPECT_EQ(world.At(2).divY, 60);

    EXPECT_EQ(world.At(3).cellWidth, 20);
    EXPECT_EQ(world.At(3).cellHeight, 5);
    EXPECT_EQ(world.At(3).cellWidthStart, 20);
    EXPECT_TRUE(platform::IsImage(world.At(3).patternGraphs.at(0)));

    ASSERT_EQ(world.At(4).patternGraphs.size(), 1u);
    EXPECT_EQ(platform::GetImageSize(world.At(4).patternGraphs[0]).width, 64);

    EXPECT_EQ(ColourAt(world.At(5).graph, 0, 0), CellColour(0, 0, 2));

    const Picture& inverted = world.At(6);
    EXPECT_NE(inverted.privateGraph, -1);
    EXPECT_FALSE(platform::IsImage(oldPrivate));
    EXPECT_EQ(inverted.graph, inverted.privateGraph);
    EXPECT_EQ(ColourAt(inverted.graph, 0, 0), (~CellColour(0, 0) & 0xFFFFFFu) | 0xFF000000u);
    EXPECT_EQ(inverted.filters.size(), 1u);

    EXPECT_NE(CurrentScreenState.mapCaptureGraph, oldCapture);
    EXPECT_EQ(world.At(7).graph, CurrentScreenState.mapCaptureGraph);
    EXPECT_EQ(ColourAt(world.At(7).patternGraphs.at(0), 5, 5), 0xFF336699u);
}

// Loaded anew, a file is read once however many divisions its pictures show, and each division
// gets its cells back.
TEST_F(ReloadPicturesTest, AWindowModeChangeReadsEachFileOnce) {
    Loaded(1, 4, 2, "Picture\\grid.png");
    Loaded(2, 2, 1, "picture/GRID.png");
    Loaded(3, 1, 1, "Picture\\grid.png");
    int reads = 0;
    platform::SetGameFileReader([&](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        ++reads;
        return platform::ReadFileBytes(platform::ResolveGamePath(path));
    });
    ReloadPictures(1);
    platform::SetGameFileReader({});
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(ThePictureImageCache.cellCount, 8 + 2 + 1);
    EXPECT_EQ(ColourAt(world.At(1).patternGraphs.at(5), 0, 0), CellColour(1, 1));
    EXPECT_EQ(ColourAt(world.At(2).patternGraphs.at(1), 0, 0), CellColour(2, 0));
    EXPECT_EQ(platform::GetImageSize(world.At(3).patternGraphs.at(0)).width, 64);
    EXPECT_TRUE(world.TakePopups().empty());
}

// A file written anew (a screenshot the file command wrote over) reaches the pictures that show it
// through a cut too, and their cells take the new size without outgrowing the cut.
TEST_F(ReloadPicturesTest, AFileWrittenAnewReachesItsCutPicturesWithinTheirCut) {
    Cut(1);
    Loaded(2, 1, 1, "Picture\\grid.png");
    const int32_t oldGraph = world.At(1).graph;

    // The new file is smaller than the cut across and larger down.
    world.WriteGrid("Picture/grid.png", 12, 40, 4, 4, 1);
    ReloadImagesOfFile("picture/GRID.png");
    EXPECT_FALSE(platform::IsImage(oldGraph));
    const Picture& p = world.At(1);
    EXPECT_TRUE(platform::IsImage(p.graph));
    EXPECT_EQ(p.cellWidth, 12);
    EXPECT_EQ(p.cellHeight, 5);
    EXPECT_EQ(p.cellWidthStart, 12);
    EXPECT_EQ(world.At(2).cellWidth, 12);
    EXPECT_EQ(world.At(2).cellHeight, 40);
    EXPECT_EQ(world.At(2).graph, p.graph);
}

TEST_F(ReloadPicturesTest, AScreenModeChangeReloadsTheFilesIntoTheirHandles) {
    Loaded(1, 4, 2, "Picture\\grid.png");
    Loaded(2, 1, 1, "<<MYGAMES>>mine.png");
    platform::BackBuffer().Fill(0xFF102030u);
    CurrentScreenState.CaptureScreen(kCaptureMap);
    Loaded(3, 1, 1, "<MAP_SCREENSHOT>");
    const int32_t grid = world.At(1).graph, cell = world.At(1).patternGraphs[0], mine = world.At(2).graph;
    // The files change while the screen is reset.
    world.WriteGrid("Picture/grid.png", 64, 32, 16, 16, 5);
    testsupport::WriteCellGridPng(myGames + "/mine.png", 16, 16, 8, 8, 6);

    ReloadPictures(0);
    EXPECT_EQ(world.At(1).graph, grid);
    EXPECT_EQ(world.At(1).patternGraphs[0], cell);
    EXPECT_EQ(ColourAt(cell, 0, 0), CellColour(0, 0, 5));
    EXPECT_EQ(world.At(2).graph, mine);
    EXPECT_EQ(ColourAt(mine, 0, 0), CellColour(0, 0, 6));
    // The captures are made again in either case, and their pictures take them.
    EXPECT_EQ(world.At(3).graph, CurrentScreenState.mapCaptureGraph);
    EXPECT_EQ(ColourAt(world.At(3).patternGraphs.at(0), 0, 0), 0xFF102030u);
    EXPECT_TRUE(world.TakePopups().empty());
}

// Reloaded in place, a file that grew is the whole of its entry's image from then on: a new
// division shares all of it, without decoding it again, while the cells made before stay.
TEST_F(ReloadPicturesTest, AFileThatGrewBeforeAScreenModeChangeGivesANewDivisionAllOfIt) {
    Loaded(1, 1, 1, "Picture\\grid.png");
    world.WriteGrid("Picture/grid.png", 128, 64, 16, 16, 5);
    ReloadPictures(0);
    EXPECT_EQ(platform::GetImageSize(world.At(1).patternGraphs.at(0)).width, 64);
    int reads = 0;
    platform::SetGameFileReader([&](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        ++reads;
        return platform::ReadFileBytes(platform::ResolveGamePath(path));
    });
    const Picture& p = Loaded(2, 2, 2, "Picture\\grid.png");
    platform::SetGameFileReader({});
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(p.imageWidth, 128);
    EXPECT_EQ(p.imageHeight, 64);
    EXPECT_EQ(p.cellWidth, 64);
    EXPECT_EQ(platform::GetImageSize(p.patternGraphs.at(3)).height, 32);
    EXPECT_EQ(ColourAt(p.patternGraphs.at(3), 0, 0), CellColour(4, 2, 5));
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(ReloadPicturesTest, AMovieResumesWhereItWas) {
    testsupport::MovieFixture movie;
    movie.frames = testsupport::SolidFrames(8, 8, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    world.WriteMovie("Movie/m.avi", movie);
    Picture& p = Loaded(1, 1, 1, "Movie\\m.avi");
    world.Pass(250);
    UpdatePictures();
    ASSERT_EQ(world.At(1).moviePosition, 250);
    Loaded(2, 1, 1, "Picture\\grid.png");
    (void)p;

    ReloadPictures(1);
    EXPECT_EQ(world.At(1).movieReapply, 1);
    EXPECT_EQ(world.At(2).movieReapply, 0);
    EXPECT_TRUE(platform::IsMovie(world.At(1).graph));
    UpdatePictures();
    EXPECT_EQ(platform::GetMoviePositionMs(world.At(1).graph), 250);
    EXPECT_EQ(platform::GetMoviePlayState(world.At(1).graph), 1);
}

}  // namespace
