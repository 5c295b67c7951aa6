// Moving a shown picture by its anchor point or by its corners, and erasing it with a fade or at
// once.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "shell/startup_globals.h"
#include "support/picture_world.h"

namespace {

constexpr int32_t kKeepBlend = 15;
constexpr const char* kImage = "Picture/cells.png";  // 200 x 50 in 8 cells of 25 x 50 (or one)

void Frames(int frames) {
    for (int i = 0; i < frames; ++i) UpdatePictures();
}

class PictureMove : public ::testing::Test {
protected:
    PictureMove() { world.WriteGrid(kImage, 200, 50, 25, 50); }
    ~PictureMove() override { ScreenScale = savedScale; }

    // Shows picture `number` at (x, y), one cell, at once, fully opaque.
    Picture& ShowAt(int number, int x, int y, int anchor = 0, int divX = 1, int frames = 0) {
        world.Add(number).Show(divX, 1, x, y, 1, 255, 0, frames, 100, 100, 0, anchor, kColorWordKeepBit, 0, false,
                               Picture::kShowImage, kImage);
        return world.At(number);
    }
    static void MoveTo(Picture& p, int x, int y, int frames, bool relative = false) {
        p.Move(x, y, kPictureKeepValue, kPictureKeepValue, kKeepBlend, frames, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kColorWordKeepBit, 0, relative);
    }
    static void Corners(Picture& p, std::array<int32_t, 8> c, int frames, bool relative = false) {
        p.MoveFreeTransform(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], kPictureKeepValue, kPictureKeepValue, kKeepBlend, frames, kPictureKeepValue,
                            kPictureKeepValue, kPictureKeepValue, kColorWordKeepBit, 0, relative);
    }

    testsupport::PictureWorld world;
    int savedScale = ScreenScale;
};

TEST_F(PictureMove, AMoveDuringAnotherGoesOnFromWhereThePictureIs) {
    MoveTo(ShowAt(1, 0, 0), 300, 0, 30);
    Frames(9);
    // 21 frames left; the new move steps the change to 20: 300 - 300 x 20 / 30 = 100.
    MoveTo(world.At(1), 0, 50, 30);
    const Picture& p = world.At(1);
    EXPECT_DOUBLE_EQ(p.xStart, 100);
    EXPECT_EQ(p.framesLeft, 30);
    Frames(30);
    EXPECT_DOUBLE_EQ(p.CurrentValue(p.xTarget, p.xStart), 0);
    EXPECT_DOUBLE_EQ(p.CurrentValue(p.yTarget, p.yStart), 50);
}

TEST_F(PictureMove, TargetsChangeUnlessKept) {
    Picture& p = ShowAt(1, 10, 20, 0, 8);
    p.Move(30, 40, 3, 128, 2, 10, 150, kPictureKeepValue, 900, 200 * 65536 + 100 * 256 + 100, 0, false);
    EXPECT_EQ(p.pattern, 3);
    EXPECT_EQ(p.opacityTarget, 128);
    EXPECT_EQ(p.blendMode, 2);
    EXPECT_EQ(p.angleTarget, 900);
    // One zoom kept keeps both.
    EXPECT_DOUBLE_EQ(p.zoomXTarget, 100);
    EXPECT_DOUBLE_EQ(p.zoomYTarget, 100);
    EXPECT_EQ(p.colorTarget, (std::array<int32_t, 3>{254, 0, 0}));
    p.Move(30, 40, kPictureKeepValue, kPictureKeepValue, kKeepBlend, 10, 150, 50, kPictureKeepValue, kColorWordKeepBit, 0, true);
    EXPECT_EQ(p.pattern, 3);
    EXPECT_EQ(p.blendMode, 2);
    EXPECT_DOUBLE_EQ(p.zoomXTarget, 150);
    EXPECT_DOUBLE_EQ(p.zoomYTarget, 50);
    // Relative: added to the position reached so far (one step into the previous move).
    EXPECT_DOUBLE_EQ(p.xTarget, 30 + p.xStart);
}

TEST_F(PictureMove, AMoveOfAnErasingPictureIsCarriedOut) {
    Picture& p = ShowAt(1, 0, 0);
    p.Erase(20, 0, kColorWordKeepBit);
    MoveTo(p, 50, 0, 40);
    EXPECT_TRUE(p.erasing);
    EXPECT_EQ(p.framesTotal, 40);
    EXPECT_DOUBLE_EQ(p.xTarget, 50);
}

TEST_F(PictureMove, APatternBeyondTheCellsIsRefusedAndKeepsTheChangeLength) {
    Picture& p = ShowAt(1, 0, 0, 0, 8, 12);
    p.Move(5, 5, 9, kPictureKeepValue, kKeepBlend, 30, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kColorWordKeepBit, 0, false);
    EXPECT_EQ(world.TakePopups().size(), 1u);
    EXPECT_EQ(p.framesTotal, 12);
    EXPECT_EQ(p.framesLeft, 11);
    EXPECT_DOUBLE_EQ(p.xTarget, 5);
    p.Move(5, 5, 8, kPictureKeepValue, kKeepBlend, 30, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kColorWordKeepBit, 0, false);
    EXPECT_EQ(p.framesTotal, 30);
    // A picture without cells (a shape) is not checked.
    Picture& shape = world.Add(2);
    shape.Show(10, 10, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kColorWordKeepBit, 0, false, Picture::kShowShape, "<SQUARE>");
    shape.Move(0, 0, 50, kPictureKeepValue, kKeepBlend, 5, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kColorWordKeepBit, 0, false);
    EXPECT_EQ(world.At(2).framesTotal, 5);
    EXPECT_TRUE(world.TakePopups().empty());
}

// The box a picture stands in becomes its corners: anchor 1 at (320, 240), cell 100 x 50.
TEST_F(PictureMove, MovingByCornersStartsFromTheBoxThePictureStandsIn) {
    world.WriteGrid("Picture/wide.png", 100, 50, 100, 50);
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        ScreenScale = scale;
        world.Add(1).Show(1, 1, 320, 240, 1, 255, 0, 0, 100, 100, 0, 1, kColorWordKeepBit, 0, false, Picture::kShowImage,
                          "Picture/wide.png");
        Frames(1);
        Picture& p = world.At(1);
        // Corners given relative by 0 keep the box.
        Corners(p, {0, 0, 0, 0, 0, 0, 0, 0}, 10, true);
        EXPECT_TRUE(p.freeTransform);
        EXPECT_EQ(p.cornerXTarget, (std::array<double, 4>{270, 370, 270, 370}));
        EXPECT_EQ(p.cornerYTarget, (std::array<double, 4>{215, 215, 265, 265}));
        EXPECT_DOUBLE_EQ(p.drawnRight, 370);
        EXPECT_DOUBLE_EQ(p.drawnBottom, 265);
        ActivePictures.Clear(true);
    }
}

TEST_F(PictureMove, AMoveOfACornerPlacedPictureMovesTheWholeQuadrilateral) {
    Picture& p = ShowAt(1, 0, 0);
    Corners(p, {0, 0, 100, 10, 10, 50, 110, 60}, 0);
    Frames(1);
    MoveTo(p, 10, -5, 0, true);
    EXPECT_EQ(p.cornerXTarget, (std::array<double, 4>{10, 110, 20, 120}));
    EXPECT_EQ(p.cornerYTarget, (std::array<double, 4>{-5, 5, 45, 55}));
    Frames(1);
    // Absolute: the shape stays and the truncated mean of its corners lands on (200, 100).
    MoveTo(p, 200, 100, 0);
    EXPECT_EQ(p.cornerXTarget, (std::array<double, 4>{145, 245, 155, 255}));
    EXPECT_EQ(p.cornerYTarget, (std::array<double, 4>{70, 80, 120, 130}));
}

TEST_F(PictureMove, AMoveOfACornerPlacedPictureDuringItsFadeInGoesOnFromTheCurrentOpacity) {
    Picture& p = world.Add(1);
    p.ShowFreeTransform(1, 1, 0, 0, 25, 0, 0, 50, 25, 50, 1, 255, 0, 10, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 0, kColorWordKeepBit, 0, false,
                        Picture::kShowFreeTransformKind, kImage);
    ASSERT_EQ(p.opacityStart, 0);
    Frames(4);
    // 6 of 10 frames left, 5 after the move's step: 255 - 255 x 5 / 10, truncated.
    MoveTo(p, 10, 0, 10, true);
    EXPECT_EQ(p.opacityStart, 128);
    EXPECT_EQ(p.cornerXStart, (std::array<double, 4>{0, 25, 0, 25}));
    EXPECT_EQ(p.cornerXTarget, (std::array<double, 4>{10, 35, 10, 35}));
}

TEST_F(PictureMove, MovingAStringOrShapeByCornersMovesItsAnchorPoint) {
    Picture& p = world.Add(1);
    p.ShowString(10, 10, 1, 255, 0, 0, 100, 100, 0, 0, kColorWordKeepBit, 0, false, "ABC");
    Corners(p, {40, 30, 90, 30, 40, 60, 90, 60}, 0);
    EXPECT_FALSE(p.freeTransform);
    EXPECT_DOUBLE_EQ(p.xTarget, 40);
    EXPECT_DOUBLE_EQ(p.yTarget, 30);
}

TEST_F(PictureMove, ARefusedPatternLeavesThePictureAnchored) {
    Picture& p = ShowAt(1, 0, 0, 0, 8);
    p.MoveFreeTransform(0, 0, 10, 0, 0, 10, 10, 10, 9, kPictureKeepValue, kKeepBlend, 5, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kColorWordKeepBit, 0, false);
    EXPECT_FALSE(p.freeTransform);
    EXPECT_EQ(world.TakePopups().size(), 1u);
}

TEST_F(PictureMove, AnEraseEndsThePictureAtOnceOrAfterItsFade) {
    struct Case {
        int factor, frames, updatesErasing;
    };
    // The update of frame N counts first: 20 frames end in the update of frame N + 19 at factor
    // 1, of N + 9 at factor 2; 10 frames at factor 2 in N + 4.
    for (const Case& c : {Case{1, 20, 19}, Case{2, 20, 9}, Case{2, 10, 4}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at factor " << c.factor);
        FrameTimeFactor = c.factor;
        ShowAt(1, 0, 0).Erase(c.frames, 0, kColorWordKeepBit);
        // Frame N's update, then the following ones.
        Frames(c.updatesErasing);
        ASSERT_EQ(ActivePictures.pictures.size(), 1u);
        EXPECT_TRUE(world.At(1).erasing);
        EXPECT_FALSE(world.At(1).erased);
        // A second erase while fading is ignored.
        world.At(1).Erase(100, 0, kColorWordKeepBit);
        Frames(1);
        EXPECT_TRUE(ActivePictures.pictures.empty());
    }
    FrameTimeFactor = 1;
    Picture& p = ShowAt(1, 0, 0);
    p.Erase(0, 0, kColorWordKeepBit);
    EXPECT_TRUE(p.erased);
    EXPECT_EQ(p.graph, 0);
    EXPECT_EQ(p.shownGraph, 0);
    // Its image no picture shows leaves the cache with the frame.
    Frames(1);
    EXPECT_TRUE(ActivePictures.pictures.empty());
    EXPECT_EQ(FindPictureImage(PictureImageKey(kImage), 1, 1), -1);
}

TEST_F(PictureMove, AnEraseFadesTheColourTowardItsWord) {
    Picture& p = ShowAt(1, 0, 0);
    p.Erase(10, 0, 200 * 65536 + 100 * 256 + 0);
    EXPECT_EQ(p.colorStart, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(p.colorTarget, (std::array<int32_t, 3>{254, 0, -254}));
    Frames(5);
    EXPECT_EQ(p.CurrentIntValue(p.colorTarget[0], p.colorStart[0]), 254 - 254 * 5 / 10);
}

}  // namespace
