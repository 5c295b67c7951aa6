// Picture placement: the rectangle, centre, corners and text origin of each kind of picture, the
// map following with the wrap on looping maps, the zoom about a point, the drawn bounds, the soft
// clamps and the screen test.
#include "pictures/picture_placement.h"

#include <gtest/gtest.h>

#include <string>

#include "map/game_map_state.h"
#include "pictures/picture.h"
#include "shell/game_ini.h"
#include "shell/startup.h"
#include "shell/startup_globals.h"
#include "support/map_fixture.h"
#include "support/screen_globals_scope.h"

namespace {

class PicturePlacement : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TileSize = 32;
        CurrentMap = Game_MapState();
    }
    void TearDown() override {
        SoftModeFlag = savedSoftMode;
        CurrentMap = Game_MapState();
    }

    // An image picture of one cell of width x height, shown (no change running).
    static Picture Image(int width, int height) {
        Picture p;
        p.hidden = false;
        p.cellWidth = p.cellWidthStart = width;
        p.cellHeight = p.cellHeightStart = height;
        return p;
    }
    static PlacementInput At(int x, int y) {
        PlacementInput in;
        in.xT = in.xS = x;
        in.yT = in.yS = y;
        return in;
    }
    // A map of width x height tiles of 32 pixels, looping as asked, scrolled to (dx, dy) quarter
    // pixels.
    static void LoopingMap(int width, int height, bool loopX, bool loopY, int dx = 0, int dy = 0) {
        CurrentMap.mapData.header.width = width;
        CurrentMap.mapData.header.height = height;
        CurrentMap.loopX = loopX ? 1 : 0;
        CurrentMap.loopY = loopY ? 1 : 0;
        CurrentMap.displayX = dx;
        CurrentMap.displayY = dy;
    }

    testsupport::ScreenGlobalsScope globals;
    int savedSoftMode = SoftModeFlag;
};

TEST_F(PicturePlacement, AnUnrotatedImageIsPlacedByItsAnchorBetweenStartAndTarget) {
    struct Case {
        const char* what;
        int anchorStart, anchor, width, xS, xT;
        double zoom;
        int left, total;
        double x1, x2;
    };
    const Case cases[] = {
        {"centre, half of 33 truncated", 1, 1, 33, 100, 100, 100, 0, 1, 84, 117},
        {"move of 10 frames with 3 left", 0, 0, 10, 0, 100, 100, 3, 10, 70, 80},
        {"bottom right at double zoom", 4, 4, 10, 100, 100, 200, 0, 1, 80, 100},
        {"anchor 0 to 4 half way", 0, 4, 40, 0, 100, 100, 5, 10, 30, 70},
        {"anchor 0 to 4 at the end: the bottom right on the position", 0, 4, 40, 0, 100, 100, 0, 10, 60, 100},
        {"an anchor above 6 is placed as the top left", 9, 9, 40, 50, 50, 100, 0, 1, 50, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture p = Image(c.width, 20);
        p.anchorStart = static_cast<int16_t>(c.anchorStart);
        p.anchor = static_cast<int16_t>(c.anchor);
        PlacementInput in = At(0, 0);
        in.xT = c.xT;
        in.xS = c.xS;
        in.zxT = in.zxS = c.zoom;
        in.left = c.left;
        in.total = c.total;
        const Placement out = PlacePicture(p, in);
        EXPECT_EQ(out.rule, PlacementRule::Image);
        EXPECT_DOUBLE_EQ(out.x1, c.x1);
        EXPECT_DOUBLE_EQ(out.x2, c.x2);
        EXPECT_DOUBLE_EQ(p.drawnLeft, c.x1);
        EXPECT_DOUBLE_EQ(p.drawnRight, c.x2);
    }
}

TEST_F(PicturePlacement, ARotatedImageTurnsAboutItsCentre) {
    for (int angle : {450, 900, 1800, -300}) {
        Picture p = Image(40, 20);
        PlacementInput in = At(0, 0);
        in.aT = in.aS = angle;
        const Placement out = PlacePicture(p, in);
        EXPECT_EQ(out.rule, PlacementRule::RotatedImage);
        EXPECT_DOUBLE_EQ(out.x1, 20);
        EXPECT_DOUBLE_EQ(out.y1, 10);
        // The drawn box is the unrotated box.
        EXPECT_DOUBLE_EQ(p.drawnLeft, 0);
        EXPECT_DOUBLE_EQ(p.drawnRight, 40);
        EXPECT_DOUBLE_EQ(p.drawnBottom, 20);
    }
    // A full turn is no rotation; a turn that runs is one even when it ends at 0.
    Picture p = Image(40, 20);
    PlacementInput in = At(0, 0);
    in.aT = in.aS = 3600;
    EXPECT_EQ(PlacePicture(p, in).rule, PlacementRule::Image);
    in.aT = 0;
    in.aS = 3600;
    EXPECT_EQ(PlacePicture(p, in).rule, PlacementRule::RotatedImage);
}

TEST_F(PicturePlacement, CornersTurnAndZoomAboutTheirCentroid) {
    Picture p = Image(10, 10);
    p.freeTransform = true;
    PlacementInput in;
    in.qxT = in.qxS = {0, 10, 0, 10};
    in.qyT = in.qyS = {0, 0, 10, 10};
    in.aT = in.aS = 900;
    Placement out = PlacePicture(p, in);
    EXPECT_EQ(out.rule, PlacementRule::Corners);
    // cos(90 degrees) is not quite 0: 9.9999999998 truncates to 9.
    EXPECT_EQ(out.cornerX[0], 9);
    EXPECT_EQ(out.cornerY[0], 0);
    EXPECT_EQ(out.cornerX[3], 0);
    EXPECT_EQ(out.cornerY[3], 10);
    // x and y of each corner stay together in the drawn corners.
    EXPECT_EQ(p.drawnCorners, (std::array<double, 8>{9, 0, 10, 9, 0, 0, 0, 10}));

    in.aT = in.aS = 0;
    in.zxT = in.zxS = 200;
    in.zyT = in.zyS = 50;
    out = PlacePicture(p, in);
    EXPECT_EQ(out.cornerX, (std::array<int32_t, 4>{-5, 15, -5, 15}));
    EXPECT_EQ(out.cornerY, (std::array<int32_t, 4>{2, 2, 7, 7}));
}

TEST_F(PicturePlacement, AStringTurnsAboutTheCentreOfItsBoxInScreenPixels) {
    Picture p = Image(40, 20);
    p.isString = true;
    p.anchor = p.anchorStart = 1;
    PlacementInput in = At(100, 50);
    in.zxT = in.zxS = in.zyT = in.zyS = 50;
    PlacePicture(p, in);
    EXPECT_FLOAT_EQ(p.textRenderer.originX, 90);
    EXPECT_FLOAT_EQ(p.textRenderer.originY, 45);

    ScreenScale = 2;
    p.anchor = p.anchorStart = 0;
    in.zxT = in.zxS = in.zyT = in.zyS = 100;
    in.aT = in.aS = 900;
    PlacePicture(p, in);
    // The box centre (120, 60) minus the half box turned by 90 degrees: (130, 40), doubled.
    EXPECT_NEAR(p.textRenderer.originX, 260, 1e-3);
    EXPECT_NEAR(p.textRenderer.originY, 80, 1e-3);
    EXPECT_DOUBLE_EQ(p.drawnLeft, 100);
    EXPECT_DOUBLE_EQ(p.drawnBottom, 70);
}

TEST_F(PicturePlacement, AShapeRectangleIsInWholePixelsByItsAnchor) {
    struct Case {
        int anchor, width, x;
        double zoom;
        double x1, x2;
    };
    const Case cases[] = {
        {0, 5, 10, 50, 10, 13}, {1, 5, 10, 50, 8, 11}, {3, 5, 10, 50, 7, 10},
        {5, 5, 10, 50, 8, 10},  {2, 5, 10, 50, 10, 13}, {0, 5, -3, 100, -3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        Picture p;
        p.isShape = true;
        p.shapeKind = 0;
        p.divX = c.width;
        p.divY = 4;
        p.anchor = p.anchorStart = static_cast<int16_t>(c.anchor);
        PlacementInput in = At(c.x, 0);
        in.zxT = in.zxS = c.zoom;
        const Placement out = PlacePicture(p, in);
        EXPECT_EQ(out.rule, PlacementRule::Shape);
        EXPECT_DOUBLE_EQ(out.x1, c.x1);
        EXPECT_DOUBLE_EQ(out.x2, c.x2);
    }
    // A frame placed at negative zoom is drawn as if the edges were the other way round; a shape
    // is not.
    Picture frame;
    frame.isShape = true;
    frame.divX = 10;
    frame.divY = 10;
    PlacementInput in = At(20, 0);
    in.zxT = in.zxS = -100;
    Placement out = PlacePicture(frame, in);
    EXPECT_DOUBLE_EQ(out.x1, 10);
    EXPECT_DOUBLE_EQ(out.x2, 20);
    frame.shapeKind = 0;
    out = PlacePicture(frame, in);
    EXPECT_DOUBLE_EQ(out.x1, 20);
    EXPECT_DOUBLE_EQ(out.x2, 10);
}

TEST_F(PicturePlacement, AFollowingPictureWrapsOnALoopingMap) {
    struct Case {
        const char* what;
        int mapWidth, scale, x;
        double x1;
        int loopOffset;
    };
    const Case cases[] = {
        {"left of the screen", 20, 1, -50, 590, 640},
        {"right of the screen", 20, 1, 700, 60, -640},
        {"on the screen", 20, 1, 300, 300, 0},
        {"map narrower than the screen: the bound lies left of it", 10, 1, -150, -150, 0},
        {"map narrower than the screen, past the bound", 10, 1, -170, 150, 320},
        {"doubled game: its screen ends at 320 game pixels", 10, 2, 330, 10, -320},
        {"doubled game on the screen", 10, 2, 300, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenScale = c.scale;
        LoopingMap(c.mapWidth, 15, true, false);
        Picture p = Image(20, 20);
        p.followsMap = true;
        p.loopOffsetX = 12345;
        const Placement out = PlacePicture(p, At(c.x, 100));
        EXPECT_DOUBLE_EQ(out.x1, c.x1);
        EXPECT_DOUBLE_EQ(out.x2, c.x1 + 20);
        EXPECT_EQ(p.loopOffsetX, c.loopOffset);
        EXPECT_EQ(p.loopOffsetY, 0);
    }
    // Vertically, with the scroll taken off first: y 100 on a map scrolled down by 200 pixels
    // lies at -100 and wraps to 380.
    ScreenScale = 1;
    LoopingMap(20, 15, false, true, 0, 800);
    Picture p = Image(20, 20);
    p.followsMap = true;
    const Placement out = PlacePicture(p, At(10, 100));
    EXPECT_DOUBLE_EQ(out.y1, 380);
    EXPECT_EQ(p.loopOffsetY, 480);
    // A picture that does not follow the map keeps its offsets and is not moved.
    Picture still = Image(20, 20);
    still.loopOffsetY = 7;
    EXPECT_DOUBLE_EQ(PlacePicture(still, At(10, -100)).y1, -100);
    EXPECT_EQ(still.loopOffsetY, 7);
}

TEST_F(PicturePlacement, FollowingCornersWrapByTheirCentroidAndRotatedBoxesMoveWithTheMap) {
    LoopingMap(20, 15, true, false, 400, 0);
    Picture p = Image(20, 20);
    p.freeTransform = true;
    p.followsMap = true;
    PlacementInput in;
    in.qxT = in.qxS = {0, 40, 0, 40};
    in.qyT = in.qyS = {0, 0, 20, 20};
    // The scroll of 100 pixels puts the centroid at -80: the corners wrap right by 640.
    const Placement out = PlacePicture(p, in);
    EXPECT_EQ(out.cornerX, (std::array<int32_t, 4>{540, 580, 540, 580}));
    EXPECT_EQ(p.loopOffsetX, 640);

    // A rotated picture's drawn box lies where the picture is drawn on the scrolled map.
    LoopingMap(40, 15, false, false, 400, 0);
    Picture turned = Image(40, 20);
    turned.followsMap = true;
    PlacementInput at = At(300, 0);
    at.aT = at.aS = 450;
    const Placement centre = PlacePicture(turned, at);
    EXPECT_DOUBLE_EQ(centre.x1, 220);
    EXPECT_DOUBLE_EQ(turned.drawnLeft, 200);
    EXPECT_DOUBLE_EQ(turned.drawnRight, 240);
}

TEST_F(PicturePlacement, FollowingCornersWrapDownFromTheTopBoundAndRightOnlyPastTheLeftBound) {
    struct Case {
        const char* what;
        int mapWidth, mapHeight;  // tiles of 32 on a 640 x 480 screen
        bool loopX;
        int centreX, centreY;  // the centroid as placed
        int wrappedX, wrappedY;
        int loopOffsetX, loopOffsetY;
    };
    const Case cases[] = {
        {"above the top bound", 20, 15, false, 10, -1, 10, 479, 0, 480},
        {"on the top bound", 20, 15, false, 10, 0, 10, 480, 0, 480},
        {"below the top bound", 20, 15, false, 10, 1, 10, 1, 0, 0},
        {"on the bottom edge", 20, 15, false, 10, 480, 10, 480, 0, 0},
        {"past the bottom edge", 20, 15, false, 10, 481, 10, 1, 0, -480},
        {"map lower than the screen, on its bound", 20, 10, false, 10, -80, 10, 240, 0, 320},
        {"map lower than the screen, inside its bound", 20, 10, false, 10, -79, 10, -79, 0, 0},
        {"on the left bound", 20, 15, true, 0, 100, 0, 100, 0, 0},
        {"left of the left bound", 20, 15, true, -1, 100, 639, 100, 640, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopingMap(c.mapWidth, c.mapHeight, c.loopX, true);
        Picture p = Image(20, 20);
        p.freeTransform = true;
        p.followsMap = true;
        PlacementInput in;
        in.qxT = in.qxS = {c.centreX - 10, c.centreX + 10, c.centreX - 10, c.centreX + 10};
        in.qyT = in.qyS = {c.centreY - 10, c.centreY - 10, c.centreY + 10, c.centreY + 10};
        const Placement out = PlacePicture(p, in);
        EXPECT_EQ(out.cornerX[0] + 10, c.wrappedX);
        EXPECT_EQ(out.cornerY[0] + 10, c.wrappedY);
        EXPECT_EQ(p.loopOffsetX, c.loopOffsetX);
        EXPECT_EQ(p.loopOffsetY, c.loopOffsetY);
    }
}

TEST_F(PicturePlacement, TheZoomAboutAPointAndTheOffsetMoveThePlacedPicture) {
    Picture p = Image(40, 60);
    PlacementInput in = At(300, 200);
    in.pointX = 320;
    in.pointY = 240;
    in.pointZoom = 200;
    Placement out = PlacePicture(p, in);
    EXPECT_DOUBLE_EQ(out.x1, 280);
    EXPECT_DOUBLE_EQ(out.x2, 360);
    EXPECT_DOUBLE_EQ(out.y1, 160);
    EXPECT_DOUBLE_EQ(out.y2, 280);
    in.pointZoom = 100;
    in.dx = 2.5;
    in.dy = -1;
    out = PlacePicture(p, in);
    EXPECT_DOUBLE_EQ(out.x1, 302.5);
    EXPECT_DOUBLE_EQ(out.y2, 259);
    EXPECT_DOUBLE_EQ(p.drawnLeft, 302.5);

    // Corners: the distance to the point in whole pixels.
    p.freeTransform = true;
    PlacementInput corners;
    corners.qxT = corners.qxS = {315, 325, 315, 325};
    corners.qyT = corners.qyS = {235, 235, 245, 245};
    corners.pointX = 320;
    corners.pointY = 240;
    corners.pointZoom = 150;
    out = PlacePicture(p, corners);
    EXPECT_EQ(out.cornerX, (std::array<int32_t, 4>{313, 327, 313, 327}));
    EXPECT_EQ(out.cornerY, (std::array<int32_t, 4>{233, 233, 247, 247}));
}

TEST_F(PicturePlacement, SoftModeClampsAndTheScreenTestRejectsImagesOffTheScreen) {
    Picture p = Image(30000, 20);
    SoftModeFlag = 1;
    Placement out = PlacePicture(p, At(0, 0));
    EXPECT_DOUBLE_EQ(out.x2, 20000);
    // The drawn bounds are recorded before the clamp.
    EXPECT_DOUBLE_EQ(p.drawnRight, 30000);
    SoftModeFlag = 0;
    EXPECT_DOUBLE_EQ(PlacePicture(p, At(0, 0)).x2, 30000);

    struct Case {
        int x, y;
        bool onScreen;
    };
    // A 20 x 20 image on a 640 x 480 screen.
    const Case cases[] = {
        {-20, -25, true},  // bottom edge at -5: still drawn
        {-21, 0, false},   // right edge at -1
        {-20, 0, true},    // right edge at 0
        {0, -31, false},   // bottom edge at -11
        {640, 480, true},  // top-left corner on the far edges
        {641, 0, false},
        {0, 481, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        Picture small = Image(20, 20);
        EXPECT_EQ(PlacePicture(small, At(c.x, c.y)).onScreen, c.onScreen);
    }
    // At scale 2 the screen holds 320 x 240 game pixels.
    ScreenScale = 2;
    Picture small = Image(20, 20);
    EXPECT_FALSE(PlacePicture(small, At(321, 0)).onScreen);
    EXPECT_TRUE(PlacePicture(small, At(320, 0)).onScreen);
}

}  // namespace
