// Showing a picture by its anchor point and by its corners: first display against re-show, the
// anchor compensation, shape, gradient, cut and frame names, the division and pattern checks, map
// following, the image bookkeeping and the movie restart.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "map/game_map_state.h"
#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "state/screen_state.h"
#include "support/movie_writer.h"
#include "support/picture_world.h"

namespace {

constexpr const char* kGrid = "Picture/grid.png";    // 64 x 32 in cells of 16 x 16
constexpr const char* kSquare = "Picture/sq.png";    // 32 x 32
constexpr const char* kFrame = "Picture/frame.png";  // 48 x 48, a 3 x 3 frame
constexpr const char* kTiny = "Picture/tiny.png";    // 2 x 2

// The values of one show, with plain defaults: an image, one cell, at (0, 0), fully opaque, at
// once, 100 %, anchor 0, colour kept.
struct ShowArgs {
    int32_t divX = 1, divY = 1, x = 0, y = 0, pattern = 1, opacity = 255, flags = 0, frames = 0;
    int32_t zoomX = 100, zoomY = 100, angle = 0, anchor = 0, color = kColorWordKeepBit, delay = 0;
    bool relative = false;
    int32_t kind = Picture::kShowImage;
    std::string name = kSquare;
};

void Show(Picture& p, const ShowArgs& a) {
    p.Show(a.divX, a.divY, a.x, a.y, a.pattern, a.opacity, a.flags, a.frames, a.zoomX, a.zoomY, a.angle, a.anchor,
           a.color, a.delay, a.relative, a.kind, a.name);
}

// Runs `frames` picture updates.
void Frames(int frames) {
    for (int i = 0; i < frames; ++i) UpdatePictures();
}

class PictureShow : public ::testing::Test {
protected:
    PictureShow() {
        world.WriteGrid(kGrid, 64, 32, 16, 16);
        world.WriteGrid(kSquare, 32, 32, 32, 32);
        world.WriteGrid(kFrame, 48, 48, 16, 16);
        world.WriteGrid(kTiny, 2, 2, 1, 1);
        savedTestPlay = TestPlay;
        savedVersion = TheBasicSettings.DataVersion();
        CurrentMap = Game_MapState();
    }
    ~PictureShow() override {
        TestPlay = savedTestPlay;
        TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = static_cast<int16_t>(savedVersion);
        CurrentMap = Game_MapState();
    }

    testsupport::PictureWorld world;
    int savedTestPlay = 0;
    int savedVersion = 0;
};

// First display against re-show: where the change starts.
TEST_F(PictureShow, AFirstDisplayFadesInAtItsPlaceAndAReShowGoesOnFromWhereThePictureIs) {
    struct Case {
        const char* what;
        bool shownBefore;
        int framesBefore;   // the earlier show's change, and updates since
        int updatesBetween;
        ShowArgs second;
        double xStart, yStart;
        int32_t opacityStart;
        double zoomXStart;
    };
    ShowArgs earlier;
    earlier.x = 0;
    earlier.y = 40;
    earlier.opacity = 200;
    earlier.zoomX = earlier.zoomY = 50;
    ShowArgs at100;
    at100.x = 100;
    at100.y = 50;
    at100.frames = 30;
    ShowArgs relative = at100;
    relative.relative = true;
    const std::vector<Case> cases = {
        {"first display", false, 0, 0, at100, 100, 50, 0, 100},
        {"re-show of a finished picture", true, 0, 1, at100, 0, 40, 200, 50},
        // x runs 0 -> 300 over 30 frames: with 21 left the new show steps it to 20, where it stands
        // at 100. The opacity is not carried over: it restarts from its old start.
        {"re-show during a change", true, 30, 9, at100, 100, 40, 0, 50},
        {"relative re-show", true, 0, 1, relative, 0, 40, 200, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture& p = world.Add(1);
        if (c.shownBefore) {
            ShowArgs first = earlier;
            first.frames = c.framesBefore;
            if (c.framesBefore > 0) first.x = 0;
            Show(p, first);
            if (c.framesBefore > 0) {
                ShowArgs moving = earlier;
                moving.x = 300;
                moving.frames = c.framesBefore;
                Show(world.At(1), moving);
            }
            Frames(c.updatesBetween);
        }
        Show(world.At(1), c.second);
        const Picture& q = world.At(1);
        EXPECT_FALSE(q.hidden);
        EXPECT_DOUBLE_EQ(q.xStart, c.xStart);
        EXPECT_DOUBLE_EQ(q.yStart, c.yStart);
        EXPECT_EQ(q.opacityStart, c.opacityStart);
        EXPECT_DOUBLE_EQ(q.zoomXStart, c.zoomXStart);
        EXPECT_EQ(q.opacityTarget, 255);
        EXPECT_EQ(q.framesLeft, 30);
        EXPECT_DOUBLE_EQ(q.xTarget, c.second.relative ? 100 + c.xStart : 100);
        ActivePictures.Clear(true);
    }
}

TEST_F(PictureShow, AFirstDisplayReachesItsOpacityWithoutMoving) {
    ShowArgs a;
    a.x = 100;
    a.y = 50;
    a.frames = 30;
    Show(world.Add(1), a);
    Frames(15);
    const Picture& p = world.At(1);
    // 255 - 255 x 15 / 30, truncated.
    EXPECT_EQ(p.CurrentIntValue(p.opacityTarget, p.opacityStart), 128);
    EXPECT_DOUBLE_EQ(p.CurrentValue(p.xTarget, p.xStart), 100);
    Frames(15);
    EXPECT_EQ(world.At(1).CurrentIntValue(p.opacityTarget, p.opacityStart), 255);
}

// A re-show with another anchor keeps the image where it is on the screen: the start moves by
// the difference of the two anchors' offsets in the 32 x 32 cell, at the start zoom.
TEST_F(PictureShow, AReShowWithAnotherAnchorKeepsTheImageInPlace) {
    struct Case {
        int16_t from, to;
        int32_t zoom;
        double dx, dy;
    };
    for (const Case& c : {Case{0, 1, 100, 16, 16}, Case{0, 4, 100, 32, 32}, Case{1, 0, 100, -16, -16},
                          Case{0, 1, 200, 32, 32}, Case{2, 3, 100, 32, -32}, Case{5, 6, 100, 0, 32},
                          Case{0, 7, 100, 0, 0}, Case{4, 9, 50, -16, -16}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " at " << c.zoom);
        ShowArgs a;
        a.x = 100;
        a.y = 100;
        a.anchor = c.from;
        a.zoomX = a.zoomY = c.zoom;
        Show(world.Add(1), a);
        a.anchor = c.to;
        Show(world.At(1), a);
        EXPECT_DOUBLE_EQ(world.At(1).xStart, 100 + c.dx);
        EXPECT_DOUBLE_EQ(world.At(1).yStart, 100 + c.dy);
        EXPECT_EQ(world.At(1).anchor, c.to);
        EXPECT_EQ(world.At(1).anchorStart, c.to);
        ActivePictures.Clear(true);
    }
}

TEST_F(PictureShow, EveryShapeAndGradientNameIsParsed) {
    struct Case {
        const char* name;
        bool shown;
        int32_t kind, param, filled;
        size_t popups;
    };
    const std::vector<Case> cases = {
        {"<SQUARE>", true, 0, -1, 1, 0},
        {"<SQUARE>FRAME", true, 0, -1, 0, 0},
        {"<LINE>", true, 1, -1, 1, 0},
        {"<LINE>FRAME", true, 1, -1, 1, 0},  // a line has no outline form
        {"<CIRCLE>", true, 2, -1, 1, 0},
        {"<CIRCLE>FRAME", true, 2, -1, 0, 0},
        {"<TRI-DOWN>", true, 3, 1, 1, 0},
        {"<TRI-LEFT>", true, 3, 2, 1, 0},
        {"<TRI-RIGHT>FRAME", true, 3, 3, 0, 0},
        {"<TRI-UP>", true, 3, 4, 1, 0},
        {"<TRI-SIDE>", true, 3, -1, 1, 1},  // reported, still a triangle
        {"<GRADX-999-000>", true, 4, 999000, 1, 0},
        {"<GRADY-911-119>", true, 5, 911119, 1, 0},
        {"<GRADX-9a9-0b0>", true, 4, 909000, 1, 0},  // a byte that is no digit counts 0
        {"<GRADX-12-345>", false, -1, -1, 1, 1},     // one byte short
        {"<GRADX-123-4567>", false, -1, -1, 1, 1},   // one byte long
        {"<STAR>", false, -1, -1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowArgs a;
        a.kind = Picture::kShowShape;
        a.name = std::string(c.name);
        a.divX = 120;
        a.divY = 80;
        Show(world.Add(1), a);
        const Picture& p = world.At(1);
        EXPECT_EQ(!p.erased, c.shown);
        EXPECT_TRUE(p.isShape);
        EXPECT_EQ(p.shapeKind, c.kind);
        EXPECT_EQ(p.shapeParam, c.param);
        EXPECT_EQ(p.shapeFilled, c.filled);
        EXPECT_EQ(world.TakePopups().size(), c.popups);
        if (c.shown) {
            EXPECT_EQ(p.divX, 120);
            EXPECT_EQ(p.divY, 80);
            EXPECT_EQ(p.graph, 0);
            EXPECT_EQ(p.fileName, c.name);
        }
        ActivePictures.Clear(true);
    }
}

// A shape holds no image: every show of it is a first display, and the handles of an image it
// showed before are not kept.
TEST_F(PictureShow, AShapeIsAlwaysAFirstDisplay) {
    ShowArgs a;
    a.name = kGrid;
    a.divX = 4;
    a.divY = 2;
    Show(world.Add(1), a);
    ASSERT_NE(world.At(1).graph, 0);
    ShowArgs shape;
    shape.kind = Picture::kShowShape;
    shape.name = "<SQUARE>";
    shape.x = 40;
    Show(world.At(1), shape);
    EXPECT_EQ(world.At(1).graph, 0);
    EXPECT_TRUE(world.At(1).patternGraphs.empty());
    shape.x = 80;
    Show(world.At(1), shape);
    EXPECT_EQ(world.At(1).shownGraph, 0);
    EXPECT_EQ(world.At(1).opacityStart, 0);
    EXPECT_DOUBLE_EQ(world.At(1).xStart, 80);
    // The grid, no longer shown, leaves the cache after the frame.
    Frames(1);
    EXPECT_EQ(FindPictureImage(PictureImageKey(kGrid), 4, 2), -1);
}

TEST_F(PictureShow, AFrameIsCutIntoNineCellsAndTakesItsSizeFromTheCommand) {
    ShowArgs a;
    a.kind = Picture::kShowShape;
    a.name = kFrame;
    a.divX = 100;
    a.divY = 60;
    a.flags = 0x200;
    Show(world.Add(1), a);
    const Picture& p = world.At(1);
    EXPECT_FALSE(p.erased);
    EXPECT_EQ(p.patternGraphs.size(), 9u);
    EXPECT_EQ(p.cellWidth, 16);
    EXPECT_EQ(p.divX, 100);
    EXPECT_EQ(p.divY, 60);
    EXPECT_EQ(p.shapeKind, -1);
    EXPECT_TRUE(p.tiledFrame);
    // An image too small for nine cells gives one: the frame is not shown (the load reported the
    // division).
    a.name = kTiny;
    Show(world.Add(2), a);
    EXPECT_TRUE(world.At(2).erased);
    EXPECT_EQ(world.TakePopups().size(), 1u);
}

TEST_F(PictureShow, TheCutFormTakesARectangleFittedIntoTheCell) {
    struct Case {
        const char* name;
        int32_t cutX, cutWidth, cutY, cutHeight, cellWidth, cellHeight;
    };
    const std::vector<Case> cases = {
        {"<CUT/X10-30/Y0-5>Picture/grid.png", 10, 20, 0, 5, 20, 5},
        // Beyond the image: the corner is held inside the cell and the size cut there.
        {"<CUT/X60-100/Y0-40>Picture/grid.png", 60, 4, 0, 32, 4, 32},
        // The second number below the first: an empty rectangle, never a negative size.
        {"<CUT/X30-10/Y20-4>Picture/grid.png", 30, 0, 20, 0, 0, 0},
        // Numbers stop at the first byte that is no digit.
        {"<CUT/X5x-9/Y1-3>Picture/grid.png", 5, 4, 1, 2, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowArgs a;
        a.name = std::string(c.name);
        Show(world.Add(1), a);
        const Picture& p = world.At(1);
        ASSERT_FALSE(p.erased);
        EXPECT_EQ(p.cut, 1);
        EXPECT_EQ(p.cutX, c.cutX);
        EXPECT_EQ(p.cutWidth, c.cutWidth);
        EXPECT_EQ(p.cutY, c.cutY);
        EXPECT_EQ(p.cutHeight, c.cutHeight);
        EXPECT_EQ(p.cellWidth, c.cellWidth);
        EXPECT_EQ(p.cellHeight, c.cellHeight);
        EXPECT_EQ(p.cellWidthStart, c.cellWidth);
        EXPECT_EQ(p.fileName, kGrid);
        ActivePictures.Clear(true);
    }
    // Without ">" the whole name is looked for as a file; a short name is no cut form at all.
    for (const char* name : {"<CUT/X10-30/Y0-5Picture/grid.png", "<CUT/X1-2/Y3>"}) {
        ShowArgs a;
        a.name = name;
        Show(world.Add(1), a);
        EXPECT_TRUE(world.At(1).erased) << name;
        ActivePictures.Clear(true);
    }
    // A later show without the form uses the whole image again.
    ShowArgs a;
    a.name = "<CUT/X10-30/Y0-5>Picture/grid.png";
    Show(world.Add(1), a);
    a.name = kGrid;
    Show(world.At(1), a);
    EXPECT_EQ(world.At(1).cut, 0);
    EXPECT_EQ(world.At(1).cellWidth, 64);
}

TEST_F(PictureShow, AScreenshotShowsTheFullCapture) {
    ShowArgs a;
    a.name = "<SCREENSHOT>";
    Show(world.Add(1), a);
    const Picture& p = world.At(1);
    EXPECT_FALSE(p.erased);
    EXPECT_EQ(p.imageKind, kImageKindScreenshot);
    EXPECT_EQ(p.fileName, "<SCREENSHOT>");
    ASSERT_TRUE(platform::IsImage(p.graph));
    EXPECT_EQ(p.cellWidth, platform::GetImageSize(p.graph).width);
    // A cut of the screenshot.
    a.name = "<CUT/X0-10/Y0-10><SCREENSHOT>";
    Show(world.Add(2), a);
    EXPECT_EQ(world.At(2).imageKind, kImageKindScreenshot);
    EXPECT_EQ(world.At(2).cellWidth, 10);
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(PictureShow, DivisionsArePassedUpToTheLimits) {
    TestPlay = 1;
    struct Case {
        int32_t divX, divY;
        bool shown;
        size_t popups;
    };
    for (const Case& c : {Case{99, 101, true, 1}, Case{100, 100, false, 1}, Case{0, 2, true, 1},
                          Case{65536, 65536, false, 1}, Case{4, 2, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.divX << " x " << c.divY);
        ShowArgs a;
        a.name = kGrid;
        a.divX = c.divX;
        a.divY = c.divY;
        Show(world.Add(1), a);
        EXPECT_EQ(!world.At(1).erased, c.shown);
        // 99 x 101 is accepted and then reported by the load (more cells than pixels).
        EXPECT_EQ(world.TakePopups().size(), c.popups);
        ActivePictures.Clear(true);
    }
    // Outside test play a division of 0 is raised to 1 without a word.
    TestPlay = 0;
    ShowArgs a;
    a.name = kGrid;
    a.divX = -3;
    Show(world.Add(1), a);
    EXPECT_EQ(world.At(1).divX, 1);
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(PictureShow, AShowThatWouldPassTheSpriteLimitIsRefused) {
    Show(world.Add(1), ShowArgs{});
    const int32_t source = world.At(1).graph;
    std::vector<int> held;
    while (platform::CountImages() < 31990) held.push_back(platform::MakeDerivedImage(source, 0, 0, 1, 1));
    ShowArgs a;
    a.name = kGrid;
    a.divX = 5;
    a.divY = 2;
    Show(world.Add(2), a);
    EXPECT_TRUE(world.At(2).erased);
    EXPECT_EQ(world.TakePopups().size(), 1u);
    a.divX = a.divY = 3;
    Show(world.Add(3), a);
    EXPECT_FALSE(world.At(3).erased);
    for (int image : held) platform::DeleteImage(image);
}

TEST_F(PictureShow, APatternBeyondTheCellsIsRefusedAndKeepsTheChangeLength) {
    ShowArgs a;
    a.name = kGrid;
    a.divX = 2;
    a.divY = 2;
    a.frames = 7;
    Show(world.Add(1), a);
    for (int32_t pattern : {0, kPictureKeepValue, 4}) {
        a.pattern = pattern;
        a.frames = 9;
        Show(world.At(1), a);
        EXPECT_EQ(world.At(1).framesTotal, 9) << pattern;
        a.frames = 7;
        Show(world.At(1), a);
    }
    EXPECT_TRUE(world.TakePopups().empty());
    a.pattern = 5;
    a.frames = 20;
    Show(world.At(1), a);
    EXPECT_EQ(world.At(1).framesTotal, 7);
    EXPECT_EQ(world.At(1).pattern, 5);
    ASSERT_EQ(world.TakePopups().size(), 1u);
}

TEST_F(PictureShow, AMapFollowingPictureIsPlacedInMapPixels) {
    CurrentMap.displayX = 403;  // quarter pixels: 100 pixels
    CurrentMap.displayY = 200;
    ShowArgs a;
    a.x = 10;
    a.y = 20;
    a.flags = 0x100;
    Show(world.Add(1), a);
    EXPECT_TRUE(world.At(1).followsMap);
    EXPECT_DOUBLE_EQ(world.At(1).xTarget, 110);
    EXPECT_DOUBLE_EQ(world.At(1).yTarget, 70);
    // A relative show of a picture that follows the map already adds to its map position.
    a.relative = true;
    Show(world.At(1), a);
    EXPECT_DOUBLE_EQ(world.At(1).xTarget, 120);
    EXPECT_DOUBLE_EQ(world.At(1).yTarget, 90);
    // A relative show that stops following takes the display position off.
    a.flags = 0;
    Show(world.At(1), a);
    EXPECT_FALSE(world.At(1).followsMap);
    EXPECT_DOUBLE_EQ(world.At(1).xTarget, 30);
    EXPECT_DOUBLE_EQ(world.At(1).yTarget, 60);
}

TEST_F(PictureShow, AnotherImageReleasesTheOldOneAndEndsThePlacementByCorners) {
    Picture& p = world.Add(1);
    p.ShowFreeTransform(1, 1, 0, 0, 100, 0, 0, 50, 100, 50, 1, 255, 0, 0, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 0, kColorWordKeepBit, 0, false,
                        Picture::kShowFreeTransformKind, kSquare);
    ASSERT_TRUE(world.At(1).freeTransform);
    // The same name keeps the corners: the quadrilateral's centre moves to (100, 100).
    ShowArgs a;
    a.x = 100;
    a.y = 100;
    Show(world.At(1), a);
    EXPECT_TRUE(world.At(1).freeTransform);
    EXPECT_EQ(world.At(1).cornerXTarget, (std::array<double, 4>{50, 150, 50, 150}));
    EXPECT_EQ(world.At(1).cornerYTarget, (std::array<double, 4>{75, 75, 125, 125}));
    // Another name places it by its anchor point at the corners' centre, then moves it.
    a.name = kGrid;
    Show(world.At(1), a);
    EXPECT_FALSE(world.At(1).freeTransform);
    EXPECT_DOUBLE_EQ(world.At(1).xStart, 100);
    EXPECT_DOUBLE_EQ(world.At(1).xTarget, 100);
    Frames(1);
    EXPECT_EQ(FindPictureImage(PictureImageKey(kSquare), 1, 1), -1);
    EXPECT_NE(FindPictureImage(PictureImageKey(kGrid), 1, 1), -1);
}

TEST_F(PictureShow, EveryShowStartsAMovieFromItsBeginning) {
    testsupport::MovieFixture movie;
    movie.frames = testsupport::SolidFrames(8, 8, {0xFF0000, 0x00FF00, 0x0000FF});
    world.WriteMovie("Movie/clip.avi", movie);
    ShowArgs a;
    a.name = "Movie/clip.avi";
    Show(world.Add(1), a);
    world.Pass(150);
    Frames(1);
    EXPECT_EQ(world.At(1).moviePosition, 150);
    Show(world.At(1), a);
    EXPECT_EQ(platform::GetMoviePositionMs(world.At(1).graph), 0);
}

TEST_F(PictureShow, ShowingByCornersStartsAtTheCornersAndFadesIn) {
    Picture& p = world.Add(1);
    p.ShowFreeTransform(1, 1, 0, 0, 100, 0, 0, 50, 100, 50, 1, 255, 0, 20, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 0, kColorWordKeepBit, 0, false,
                        Picture::kShowFreeTransformKind, kSquare);
    const Picture& q = world.At(1);
    EXPECT_TRUE(q.freeTransform);
    EXPECT_EQ(q.cornerXStart, (std::array<double, 4>{0, 100, 0, 100}));
    EXPECT_EQ(q.cornerYTarget, (std::array<double, 4>{0, 0, 50, 50}));
    EXPECT_EQ(q.opacityStart, 0);
    EXPECT_EQ(q.framesLeft, 20);
    Frames(20);
    // A relative show moves every corner by its own amount.
    world.At(1).ShowFreeTransform(1, 1, 10, 0, 10, 0, 10, 0, 10, 0, kPictureKeepValue, kPictureKeepValue, 15, 0, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 0,
                                  kColorWordKeepBit, 0, true, Picture::kShowFreeTransformKind, kSquare);
    EXPECT_EQ(world.At(1).cornerXTarget, (std::array<double, 4>{10, 110, 10, 110}));
    EXPECT_EQ(world.At(1).opacityStart, 255);
}

// From data version 312 a show by corners is drawn unturned at 100 %; the angle of a first
// display still runs down from the one given.
TEST_F(PictureShow, ShowingByCornersIgnoresAngleAndZoomFromVersion312) {
    for (int version : {311, 312}) {
        SCOPED_TRACE(version);
        TheBasicSettings.wordSettings[BasicSettings::kWordDataVersion] = static_cast<int16_t>(version);
        world.Add(1).ShowFreeTransform(1, 1, 0, 0, 10, 0, 0, 10, 10, 10, 1, 255, 0, 10, 50, 50, 450, 0, kColorWordKeepBit, 0,
                                       false, Picture::kShowFreeTransformKind, kSquare);
        const Picture& p = world.At(1);
        EXPECT_EQ(p.angleStart, 450);
        EXPECT_EQ(p.angleTarget, version >= 312 ? 0 : 450);
        EXPECT_DOUBLE_EQ(p.zoomXTarget, version >= 312 ? 100 : 50);
        ActivePictures.Clear(true);
    }
}

// A picture placed by its anchor point is turned into one placed by corners from the box it was
// last drawn in: those are its current corners, even while a change runs.
TEST_F(PictureShow, ShowingByCornersOverAnAnchoredPictureStartsFromItsBox) {
    ShowArgs a;
    a.frames = 10;
    Show(world.Add(1), a);
    Frames(2);
    Picture& p = world.At(1);
    p.drawnLeft = 5;
    p.drawnRight = 37;
    p.drawnTop = 6;
    p.drawnBottom = 38;
    p.ShowFreeTransform(1, 1, 0, 0, 10, 0, 0, 10, 10, 10, kPictureKeepValue, kPictureKeepValue, 15, 10, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 0, kColorWordKeepBit, 0,
                        false, Picture::kShowFreeTransformKind, kSquare);
    EXPECT_EQ(world.At(1).cornerXStart, (std::array<double, 4>{5, 37, 5, 37}));
    EXPECT_EQ(world.At(1).cornerYStart, (std::array<double, 4>{6, 6, 38, 38}));
}

TEST_F(PictureShow, AColourWordSetsTheColourAndAFirstDisplayStartsWithIt) {
    ShowArgs a;
    a.color = 200 * 65536 + 100 * 256 + 0;
    a.frames = 10;
    Show(world.Add(1), a);
    EXPECT_EQ(world.At(1).colorTarget, (std::array<int32_t, 3>{254, 0, -254}));
    EXPECT_EQ(world.At(1).colorStart, (std::array<int32_t, 3>{254, 0, -254}));
    a.color = 100 * 65536 + 100 * 256 + 100;
    Frames(10);
    Show(world.At(1), a);
    EXPECT_EQ(world.At(1).colorStart, (std::array<int32_t, 3>{254, 0, -254}));
    EXPECT_EQ(world.At(1).colorTarget, (std::array<int32_t, 3>{0, 0, 0}));
}

TEST_F(PictureShow, AMissingFileLeavesThePictureErased) {
    ShowArgs a;
    a.name = "Picture/none.png";
    Show(world.Add(1), a);
    EXPECT_TRUE(world.At(1).erased);
    EXPECT_EQ(world.TakePopups().size(), 1u);
    Frames(1);
    EXPECT_TRUE(ActivePictures.pictures.empty());
}

}  // namespace
