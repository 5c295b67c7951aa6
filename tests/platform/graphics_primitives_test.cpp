// Boxes, lines, triangles, ovals and points.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics.h"
#include "support/fresh_graphics.h"
#include "support/pixel_letters.h"

namespace {

using platform::BlendMode;
using platform::PixelBuffer;
using testsupport::FreshGraphics;

using namespace testsupport::pixel_letters;

// Makes a new image and selects it as the draw target, so later draws land there until the next
// call. The returned handle is what Picture and ReadImagePixels need to look at the result.
int PrimitiveTarget(int width, int height) {
    const int target = platform::MakeScreenImage(width, height, false);
    platform::SetDrawTarget(target);
    return target;
}

// The target as rows of '#' (drawn) and '.' (black).
std::vector<std::string> Picture(int target) {
    const PixelBuffer pixels = platform::ReadImagePixels(target);
    std::vector<std::string> rows;
    for (int y = 0; y < pixels.height; ++y) {
        std::string row;
        // Any colour other than exact K counts as drawn, so dim blended pixels show up as '#' too.
        // Tests that care about the colour itself read the pixels directly.
        for (int x = 0; x < pixels.width; ++x) row += pixels.At(x, y) == K ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::string>;

TEST(GraphicsPrimitives, BoxesFilledAndOutlined) {
    FreshGraphics fresh;
    int target = PrimitiveTarget(6, 5);
    // The right and bottom edges are left out: x runs from 1 to 4 and y from 1 to 3.
    platform::DrawBox(1, 1, 5, 4, W, true);
    EXPECT_EQ(Picture(target), (Rows{"......", ".####.", ".####.", ".####.", "......"}));
    // Each outline pixel is drawn once: additive at 100 leaves no brighter corners.
    target = PrimitiveTarget(6, 5);
    platform::SetDrawBlendMode(BlendMode::Add, 100);
    // The corners are given in reverse order and must still describe the same box as (1, 1)-(5,
    // 4).
    platform::DrawBox(5, 4, 1, 1, W, false);
    EXPECT_EQ(Picture(target), (Rows{"......", ".####.", ".#..#.", ".####.", "......"}));
    // White added at 100 of 255 over black gives 100, or 0x64, in each channel. A pixel drawn
    // twice would reach 200 and match neither value.
    for (uint32_t p : platform::ReadImagePixels(target).pixels) EXPECT_TRUE(p == K || p == 0xFF646464u);
    target = PrimitiveTarget(3, 3);
    // Equal left and right edges make a box of no width, which draws nothing: otherwise (1, 2)
    // would show in the last row.
    platform::DrawBox(1, 1, 1, 3, W, true);
    platform::DrawBox(0, 1, 3, 2, W, false);  // one row high: just that row
    EXPECT_EQ(Picture(target), (Rows{"...", "###", "..."}));
}

// Because the end pixel is left out, direction matters: (4, 4) to (0, 4) draws x = 4 down to 1,
// and a line whose ends coincide draws nothing. The steep line to (1, 3) takes one step per row,
// with x at 0, 1/3 and 2/3 rounding to 0, 0 and 1. In the far cases the ends are 4,000,000,000
// apart, more than a 32-bit int can hold.
TEST(GraphicsPrimitives, LinesLeaveOutTheirEndPixel) {
    FreshGraphics fresh;
    struct Case {
        int x1, y1, x2, y2, thickness;
        Rows want;
    } cases[] = {
        {0, 1, 4, 1, 1, {".....", "####.", ".....", ".....", "....."}},
        {0, 0, 3, 3, 1, {"#....", ".#...", "..#..", ".....", "....."}},
        {0, 0, 1, 3, 0, {"#....", "#....", ".#...", ".....", "....."}},
        {4, 4, 0, 4, 1, {".....", ".....", ".....", ".....", ".####"}},
        {2, 2, 2, 2, 1, {".....", ".....", ".....", ".....", "....."}},
        // Ends far off the target: only the visible steps are walked, on the same pixels.
        {-2000000000, 2, 2000000000, 2, 1, {".....", ".....", "#####", ".....", "....."}},
        {-2000000000, -2000000000, 2000000000, 2000000000, 1, {"#....", ".#...", "..#..", "...#.", "....#"}},
        // Three wide: the band between the two pixel centres.
        {0, 2, 4, 2, 3, {".....", "####.", "####.", "####.", "....."}},
    };
    for (const Case& c : cases) {
        // Each case gets its own target, so pixels from an earlier line cannot show up in a later
        // picture.
        const int target = PrimitiveTarget(5, 5);
        platform::DrawLine(c.x1, c.y1, c.x2, c.y2, W, c.thickness);
        EXPECT_EQ(Picture(target), c.want) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST(GraphicsPrimitives, TrianglesFilledAndOutlined) {
    FreshGraphics fresh;
    int target = PrimitiveTarget(5, 5);
    // Filling goes by pixel centres, and the slanted side is x + y = 4. In row 0, x = 2 gives 2.5
    // + 0.5 = 3 and is inside, while x = 3 gives exactly 4 and is left out. Row 3 has no centre
    // inside.
    platform::DrawTriangle(0, 0, 4, 0, 0, 4, W, true);
    EXPECT_EQ(Picture(target), (Rows{"###..", "##...", "#....", ".....", "....."}));
    target = PrimitiveTarget(5, 5);
    // The outline walks pixels as lines do, so it includes (4, 0) and (0, 4), which the filled
    // shape does not reach.
    platform::DrawTriangle(0, 0, 4, 0, 0, 4, W, false);
    // Each side leaves out its end pixel, which is where the next side starts.
    EXPECT_EQ(Picture(target), (Rows{"#####", "#..#.", "#.#..", "##...", "#...."}));
}

TEST(GraphicsPrimitives, OvalsCoverThePixelCentresInside) {
    FreshGraphics fresh;
    // The circle of the rectangle (10, 10)-(21, 31): centre (15, 20), radii 5 and 10.
    for (bool filled : {true, false}) {
        const int target = PrimitiveTarget(30, 40);
        platform::DrawOval(15, 20, 5, 10, W, filled, 1);
        const PixelBuffer pixels = platform::ReadImagePixels(target);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 30; ++x) {
                // Tests the pixel's centre, hence the 0.5, against an ellipse around (15, 20). The
                // comparison is strict, so a centre exactly on the curve counts as outside.
                auto inside = [&](double rx, double ry) {
                    const double u = (x + 0.5 - 15) / rx, v = (y + 0.5 - 20) / ry;
                    return u * u + v * v < 1;
                };
                // A ring of thickness 1 is the full oval minus one whose radii are 1 smaller. In
                // row 20, x = 10 has its centre 4.5 from the middle: inside radius 5 but outside
                // 4, so it is drawn. At x = 11 the distance is 3.5, so the ring leaves it black.
                const bool want = inside(5, 10) && (filled || !inside(4, 9));
                EXPECT_EQ(pixels.At(x, y) == W, want) << x << "," << y << (filled ? " filled" : " ring");
            }
    }
    const int target = PrimitiveTarget(4, 4);
    // A zero radius in one direction is enough for nothing to be drawn, even with the other at 3.
    platform::DrawOval(2, 2, 0, 3, W, true);
    EXPECT_EQ(Picture(target), (Rows{"....", "....", "....", "...."}));
}

TEST(GraphicsPrimitives, ColourTakesTheDrawState) {
    FreshGraphics fresh;
    const int target = PrimitiveTarget(3, 1);
    platform::SetDrawBlendMode(BlendMode::Alpha, 128);
    platform::SetDrawBrightness(255, 0, 128);
    // Brightness first scales white to (255, 0, 128). Alpha 128 over black then gives 255 * 128 /
    // 255 = 128 (0x80) for red and 128 * 128 / 255, about 64 (0x40), for blue.
    platform::DrawPoint(0, 0, 0x00FFFFFFu);  // the top byte of the colour is ignored
    platform::DrawPoint(5, 0, W);            // off the target
    EXPECT_EQ(platform::ReadImagePixels(target).pixels, (std::vector<uint32_t>{0xFF800040u, K, K}));
}

}  // namespace
