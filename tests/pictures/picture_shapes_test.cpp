// Shape and frame pictures: gradient stripes, the frame's cells and repeated edges, the size test,
// and a sheet of every shape and frame compared with the reviewed golden
// tests/golden/picture_shapes.png (GAME_UPDATE_GOLDENS=1 writes it anew; look at it before
// committing).
#include "pictures/picture_shapes.h"

#include <gtest/gtest.h>

#include <string>

#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "pictures/picture_placement.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "shell/startup_globals.h"
#include "support/cell_image_writer.h"
#include "support/golden.h"
#include "support/map_image_writer.h"
#include "support/picture_world.h"

namespace {

using platform::RgbColour;
using testsupport::NinePartColour;

constexpr int kShapesScreenWidth = 320;
constexpr int kShapesScreenHeight = 160;
constexpr uint32_t kBackground = RgbColour(24, 28, 40);

class PictureShapes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::OpenWindow(kShapesScreenWidth, kShapesScreenHeight, 32));
        ScreenWidth = kShapesScreenWidth;
        ScreenHeight = kShapesScreenHeight;
        ScreenScale = 1;
        platform::BackBuffer().Fill(kBackground);
        // A nine-part image of 16 x 16 cells, and one too small to be cut into nine.
        testsupport::WriteImagePng(world.folder / "Picture/frame.png", testsupport::NinePartPixels(16, 1));
        world.WriteGrid("Picture/tiny.png", 2, 2, 2, 2);
    }
    // A shown, opaque shape picture of a kind, width x height at (x, y).
    Picture& Shape(int number, int kind, int width, int height, double x, double y) {
        Picture& p = world.Add(number);
        p.hidden = false;
        p.isShape = true;
        p.shapeKind = kind;
        p.divX = width;
        p.divY = height;
        p.xTarget = p.xStart = x;
        p.yTarget = p.yStart = y;
        p.opacityTarget = p.opacityStart = 255;
        p.framesLeft = -1;
        return p;
    }
    // A 3 x 3 frame picture of `image`, width x height at (x, y).
    Picture& Frame(int number, const std::string& image, int width, int height, double x, double y) {
        Picture& p = Shape(number, kShapeKindImage, 1, 1, x, y);
        EXPECT_TRUE(p.LoadImage(3, 3, image));
        p.divX = width;
        p.divY = height;
        return p;
    }
    static uint32_t At(int x, int y) { return platform::BackBuffer().At(x, y) & 0xFFFFFFu; }

    testsupport::PictureWorld world;
};

TEST_F(PictureShapes, AGradientDrawsOneStripePerGamePixel) {
    // Digits 900 and 009: from (255, 0, 0) (9 x 29 = 261 kept at 255) to (0, 0, 255).
    Shape(1, 4, 10, 4, 0, 0).shapeParam = 900 * 1000 + 9;
    world.At(1).Draw(true);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(At(i, 2), RgbColour(255 - i * 255 / 10, 0, i * 255 / 10) & 0xFFFFFFu) << i;
    EXPECT_EQ(At(10, 2), kBackground & 0xFFFFFFu);

    // At scale 2 a stripe is two screen pixels; a vertical gradient runs down.
    ScreenScale = 2;
    platform::BackBuffer().Fill(kBackground);
    Picture& down = Shape(2, 5, 4, 5, 10, 10);
    down.shapeParam = 119 * 1000 + 911;
    down.Draw(true);
    for (int i = 0; i < 5; ++i) {
        const uint32_t colour = RgbColour(29 - i * (29 - 255) / 5, 29 - i * (29 - 29) / 5, 255 - i * (255 - 29) / 5);
        EXPECT_EQ(At(24, 20 + 2 * i), colour & 0xFFFFFFu) << i;
        EXPECT_EQ(At(24, 21 + 2 * i), colour & 0xFFFFFFu) << i;
    }

    // A gradient far wider than the screen costs only what it shows.
    ScreenScale = 1;
    Picture& wide = Shape(3, 4, 1 << 30, 4, -(1 << 29), 100);
    wide.shapeParam = 900 * 1000 + 9;
    wide.Draw(true);
    EXPECT_NE(At(0, 101), kBackground & 0xFFFFFFu);
}

TEST_F(PictureShapes, AFramePutsItsCornersAtTheCornersAndRepeatsItsEdgesCentred) {
    Frame(1, "Picture\\frame.png", 100, 60, 0, 0).Draw(true);
    // The bottom-right cell at (84, 44)-(100, 60), its rim at the edges.
    EXPECT_EQ(At(92, 52), NinePartColour(2, 2, 0) & 0xFFFFFFu);
    EXPECT_EQ(At(99, 59), ((NinePartColour(2, 2, 0) >> 1) & 0x7F7F7Fu));
    EXPECT_EQ(At(100, 59), kBackground & 0xFFFFFFu);
    // Stretched, the top edge's rim is only at its ends.
    const uint32_t topInner = NinePartColour(1, 0, 0) & 0xFFFFFFu, topRim = (NinePartColour(1, 0, 0) >> 1) & 0x7F7F7Fu;
    EXPECT_EQ(At(26, 8), topInner);

    // Repeated: the 68 pixels between the corners hold copies shifted by ((100 - 16) mod 32) / 2 =
    // 10, so that one starts at 26.
    platform::BackBuffer().Fill(kBackground);
    Picture& tiled = Frame(2, "Picture\\frame.png", 100, 60, 0, 0);
    tiled.tiledFrame = true;
    world.At(1).hidden = true;
    tiled.Draw(true);
    EXPECT_EQ(At(25, 8), topRim);
    EXPECT_EQ(At(26, 8), topRim);
    EXPECT_EQ(At(27, 8), topInner);
    EXPECT_EQ(At(41, 8), topRim);
    EXPECT_EQ(At(42, 8), topRim);
}

TEST_F(PictureShapes, ShapesUnderAPixelAndFramesWithoutNineCellsDrawNothing) {
    const Placement flat{PlacementRule::Shape, 10, 10, 30, 10.5};
    Picture& square = Shape(1, 0, 20, 0, 10, 10);
    EXPECT_FALSE(DrawPictureShape(square, flat));
    // A line is drawn whatever its size.
    Picture& line = Shape(2, 1, 20, 0, 10, 10);
    EXPECT_TRUE(DrawPictureShape(line, flat));
    EXPECT_EQ(At(15, 10), 0xFFFFFFu);

    // A 2 x 2 image is too small for nine cells: it keeps one, and the frame draws nothing.
    Picture& frame = Frame(3, "Picture\\tiny.png", 40, 40, 50, 50);
    world.TakePopups();
    ASSERT_EQ(frame.patternGraphs.size(), 1u);
    frame.Draw(true);
    for (int y = 50; y < 90; y += 5)
        for (int x = 50; x < 90; x += 5) EXPECT_EQ(At(x, y), kBackground & 0xFFFFFFu);
}

TEST_F(PictureShapes, EveryShapeAndFrame) {
    struct Spec {
        int kind, param, filled;
        int width, height;
        std::array<int32_t, 3> colour;
    };
    // Row one: filled and outlined squares, a thick line, filled and outlined circles, the four
    // triangles; row two: the gradients, a frame stretched and repeated, a half-transparent square
    // over them.
    const Spec specs[] = {
        {0, -1, 1, 30, 24, {0, -100, -200}}, {0, -1, 0, 30, 24, {0, 0, 0}},      {1, -1, 3, 30, 24, {-200, 0, 0}},
        {2, -1, 1, 30, 24, {-150, -50, 0}},  {2, -1, 0, 30, 24, {0, 0, -200}},   {3, 1, 1, 24, 24, {0, -200, -200}},
        {3, 2, 1, 24, 24, {-200, 0, -200}},  {3, 3, 0, 24, 24, {-200, -200, 0}}, {3, 4, 1, 24, 24, {0, 0, 0}},
    };
    int x = 4;
    int number = 1;
    for (const Spec& s : specs) {
        Picture& p = Shape(number++, s.kind, s.width, s.height, x, 6);
        p.shapeParam = s.param;
        p.shapeFilled = s.filled;
        p.colorTarget = p.colorStart = s.colour;
        x += s.width + 4;
    }
    Shape(number++, 4, 60, 30, 4, 40).shapeParam = 900 * 1000 + 9;
    Shape(number++, 5, 30, 60, 68, 40).shapeParam = 92 * 1000 + 990;
    Frame(number++, "Picture\\frame.png", 90, 70, 104, 40);
    Frame(number++, "Picture\\frame.png", 90, 70, 200, 40).tiledFrame = true;
    Picture& veil = Shape(number++, 0, 80, 30, 170, 100);
    veil.opacityTarget = veil.opacityStart = 128;
    veil.colorTarget = veil.colorStart = {-254, -100, 0};
    // Anchored at its centre and zoomed, a circle keeps its centre.
    Picture& zoomed = Shape(number++, 2, 20, 20, 40, 130);
    zoomed.anchor = zoomed.anchorStart = 1;
    zoomed.zoomXTarget = zoomed.zoomXStart = 250;
    zoomed.zoomYTarget = zoomed.zoomYStart = 120;
    zoomed.colorTarget = zoomed.colorStart = {0, -60, -254};
    DrawPictures(0);
    EXPECT_TRUE(world.TakePopups().empty());
    EXPECT_TRUE(testsupport::MatchesGolden(platform::BackBuffer(), "picture_shapes"));
}

}  // namespace
