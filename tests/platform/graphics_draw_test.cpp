// Image draws: placement, clipping, sampling, rotations, four-corner and tiled draws, targets.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/graphics.h"
#include "platform/window.h"
#include "support/fresh_graphics.h"
#include "support/pixel_letters.h"

namespace {

using platform::BlendMode;
using platform::PixelBuffer;
using platform::SamplingMode;
using testsupport::FreshGraphics;
using testsupport::Pixels;

using namespace testsupport::pixel_letters;

// Makes a target of the size filled with `fill` and draws to it.
int Target(int width, int height, uint32_t fill = K) {
    const int target = platform::MakeScreenImage(width, height, true);
    platform::ReplaceImagePixels(target, PixelBuffer(width, height, fill));
    platform::SetDrawTarget(target);
    return target;
}

std::vector<uint32_t> Result(int target) {
    return platform::ReadImagePixels(target).pixels;
}

TEST(GraphicsDraw, PlainDrawsAreCutToTheTarget) {
    FreshGraphics fresh;
    const int image = platform::MakeImageFromPixels(Pixels(3, 2, {A, B, C, D, E, F}));
    int target = Target(4, 3);
    EXPECT_TRUE(platform::DrawImage(image, -1, 1, true));
    EXPECT_EQ(Result(target), (std::vector<uint32_t>{K, K, K, K,  //
                                                     B, C, K, K,  //
                                                     E, F, K, K}));
    target = Target(4, 3);
    EXPECT_TRUE(platform::DrawImageRegion(image, 1, 0, 5, 1, 2, 0, true));  // region cut to the image
    EXPECT_EQ(Result(target), (std::vector<uint32_t>{K, K, B, C, K, K, K, K, K, K, K, K}));
    EXPECT_FALSE(platform::DrawImage(12345, 0, 0, true));
    EXPECT_FALSE(platform::DrawImageRotated(-1, 0, 0, 1, 0, true));
}

TEST(GraphicsDraw, DrawsGoToTheBackBufferByDefault) {
    FreshGraphics fresh;
    ASSERT_TRUE(platform::OpenWindow(4, 2, 32));
    const int image = platform::MakeImageFromPixels(Pixels(1, 1, {A}));
    EXPECT_EQ(platform::DrawTarget(), platform::kBackBufferTarget);
    platform::DrawImage(image, 2, 1, true);
    EXPECT_EQ(platform::BackBuffer().At(2, 1), A);
    EXPECT_EQ(platform::BackBuffer().At(1, 1), K);
    // Deleting the target image makes the back buffer the target again.
    const int off = platform::MakeScreenImage(2, 2, false);
    ASSERT_TRUE(platform::SetDrawTarget(off));
    platform::DeleteImage(off);
    EXPECT_EQ(platform::DrawTarget(), platform::kBackBufferTarget);
    EXPECT_EQ(platform::DrawTargetSize().width, 4);
    platform::CloseWindow();
}

TEST(GraphicsDraw, StretchedDrawsScaleAndMirror) {
    FreshGraphics fresh;
    const int image = platform::MakeImageFromPixels(Pixels(2, 1, {A, B}));
    int target = Target(4, 1);
    platform::DrawImageStretched(image, 0, 0, 4, 1, true);
    EXPECT_EQ(Result(target), (std::vector<uint32_t>{A, A, B, B}));
    target = Target(4, 1);
    platform::DrawImageStretched(image, 4, 0, 0, 1, true);
    EXPECT_EQ(Result(target), (std::vector<uint32_t>{B, B, A, A}));
    target = Target(4, 2);
    platform::DrawImageRegionStretched(image, 1, 0, 1, 1, 1, 0, 3, 2, true);
    EXPECT_EQ(Result(target), (std::vector<uint32_t>{K, B, B, K, K, B, B, K}));
    // A rectangle of no width draws nothing.
    target = Target(2, 1);
    platform::DrawImageStretched(image, 1, 0, 1, 1, true);
    EXPECT_EQ(Result(target), (std::vector<uint32_t>{K, K}));
}

TEST(GraphicsDraw, UnscaledStretchesAndQuadsDrawAsThePlainDraw) {
    // Stretched and four-corner draws of the image's own size at whole pixels only move it:
    // they must show exactly what the plain draw shows, cut at every edge of the target.
    FreshGraphics fresh;
    const int image = platform::MakeImageFromPixels(Pixels(3, 2, {A, 0x80402010u, C, T, E, F}));
    platform::SetDrawBlendMode(BlendMode::Alpha, 200);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{-1, 1}, std::pair{2, -1}, std::pair{3, 2}, std::pair{5, 0}}) {
        int target = Target(4, 3, W);
        platform::DrawImage(image, x, y, true);
        const std::vector<uint32_t> plain = Result(target);
        target = Target(4, 3, W);
        platform::DrawImageStretched(image, x, y, x + 3, y + 2, true);
        EXPECT_EQ(Result(target), plain) << x << "," << y;
        target = Target(4, 3, W);
        platform::DrawImageQuad(image, float(x), float(y), float(x + 3), float(y), float(x + 3), float(y + 2), float(x),
                                float(y + 2), true);
        EXPECT_EQ(Result(target), plain) << x << "," << y;
    }
}

TEST(GraphicsDraw, SamplingModes) {
    FreshGraphics fresh;
    const int image = platform::MakeImageFromPixels(Pixels(2, 1, {K, W}));
    struct Case {
        SamplingMode mode;
        std::vector<int> grey;
    } cases[] = {
        {SamplingMode::Nearest, {0, 0, 255, 255}},
        // Centres at 0.25, 0.75, 1.25, 1.75 of the image: clamped, a quarter, three quarters, clamped.
        {SamplingMode::Bilinear, {0, 64, 191, 255}},
        {SamplingMode::Anisotropic, {0, 64, 191, 255}},
    };
    for (const Case& c : cases) {
        const int target = Target(4, 1);
        platform::SetDrawSampling(c.mode);
        platform::DrawImageStretched(image, 0, 0, 4, 1, true);
        const auto pixels = Result(target);
        for (int x = 0; x < 4; ++x) {
            const uint32_t g = static_cast<uint32_t>(c.grey[static_cast<size_t>(x)]);
            EXPECT_EQ(pixels[static_cast<size_t>(x)], 0xFF000000u | g << 16 | g << 8 | g)
                << "mode " << static_cast<int>(c.mode) << " x " << x;
        }
    }
}

TEST(GraphicsDraw, QuarterTurnsKeepEveryPixel) {
    FreshGraphics fresh;
    // Image pixel (i, j) turned clockwise by k quarter turns about image point (0, 0) placed at
    // (3, 3): its centre (i + .5, j + .5) goes to (3, 3) + R (i + .5, j + .5).
    const PixelBuffer source = Pixels(3, 2, {A, B, C, D, E, F});
    const int image = platform::MakeImageFromPixels(source);
    // Game data gives angles in tenths of a degree, turned into radians with a pi cut to ten
    // digits; those quarter turns must be exact too.
    const double kTenthsToRadians = 3.1415926535 / 1800;
    for (SamplingMode mode : {SamplingMode::Nearest, SamplingMode::Bilinear})
        for (int quarter = -1; quarter <= 3; ++quarter)
            for (double angle : {quarter * std::numbers::pi / 2, quarter * 900 * kTenthsToRadians}) {
                const int target = Target(6, 6);
                platform::SetDrawSampling(mode);
                platform::DrawImageRotatedAbout(image, 3, 3, 0, 0, 1, 1, angle, true);
                PixelBuffer want(6, 6, K);
                const int turns = (quarter + 4) % 4;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 3; ++i) {
                        double u = i + 0.5, v = j + 0.5;
                        for (int t = 0; t < turns; ++t) {
                            const double u2 = -v, v2 = u;
                            u = u2, v = v2;
                        }
                        want.At(static_cast<int>(std::floor(3 + u)), static_cast<int>(std::floor(3 + v))) =
                            source.At(i, j);
                    }
                EXPECT_EQ(Result(target), want.pixels)
                    << "quarter turns " << quarter << " angle " << angle << " mode " << static_cast<int>(mode);
            }
}

TEST(GraphicsDraw, RotatedDrawPutsTheImageCentreOnThePoint) {
    FreshGraphics fresh;
    const int image = platform::MakeImageFromPixels(Pixels(2, 2, {A, B, C, D}));
    const int target = Target(6, 6);
    // Half a turn about the centre at (3, 3), twice the size: each pixel becomes a 2 x 2 block.
    platform::DrawImageRotated(image, 3, 3, 2, std::numbers::pi, true);
    const auto pixels = Result(target);
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * 6 + x)]; };
    EXPECT_EQ(at(1, 1), D);
    EXPECT_EQ(at(2, 2), D);
    EXPECT_EQ(at(3, 1), C);
    EXPECT_EQ(at(1, 3), B);
    EXPECT_EQ(at(4, 4), A);
    EXPECT_EQ(at(0, 0), K);
    EXPECT_EQ(at(5, 5), K);
}

TEST(GraphicsDraw, FourCornersOfARectangleDrawAsTheStretchedDraw) {
    FreshGraphics fresh;
    PixelBuffer source(5, 4);
    for (int i = 0; i < 20; ++i)
        source.pixels[static_cast<size_t>(i)] = 0xFF000000u | static_cast<uint32_t>(i * 0x0B1D37);
    const int image = platform::MakeImageFromPixels(source);
    struct Rect {
        float x1, y1, x2, y2;
    } rects[] = {{1, 2, 11, 9}, {0.3f, 1.6f, 9.7f, 10.2f}, {12, 1, 2, 11}};
    for (SamplingMode mode : {SamplingMode::Nearest, SamplingMode::Bilinear})
        for (const Rect& r : rects) {
            platform::SetDrawSampling(mode);
            const int stretched = Target(14, 12);
            platform::DrawImageStretchedF(image, r.x1, r.y1, r.x2, r.y2, true);
            const int cornered = Target(14, 12);
            platform::DrawImageQuad(image, r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2, true);
            EXPECT_EQ(Result(cornered), Result(stretched)) << r.x1 << "," << r.y1 << " mode " << static_cast<int>(mode);
        }
}

// Whether the point lies inside the convex polygon (corners clockwise on screen).
bool Inside(double x, double y, const double (*corners)[2], int count) {
    for (int i = 0; i < count; ++i) {
        const double* p = corners[i];
        const double* q = corners[(i + 1) % count];
        if ((q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]) < 0) return false;
    }
    return true;
}

TEST(GraphicsDraw, FourCornersCoverTheQuadOnceWithoutASeam) {
    FreshGraphics fresh;
    const int white = platform::MakeImageFromPixels(PixelBuffer(8, 8, W));
    const double corners[4][2] = {{3.25, 1.25}, {12.75, 2.25}, {14.25, 13.75}, {1.75, 10.25}};
    const int target = Target(16, 16);
    platform::SetDrawBlendMode(BlendMode::Add, 100);  // a pixel drawn twice would show 200
    platform::DrawImageQuad(white, 3.25f, 1.25f, 12.75f, 2.25f, 14.25f, 13.75f, 1.75f, 10.25f, true);
    const auto pixels = Result(target);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = Inside(x + 0.5, y + 0.5, corners, 4);
            EXPECT_EQ(pixels[static_cast<size_t>(y * 16 + x)], inside ? 0xFF646464u : K) << x << "," << y;
        }
}

TEST(GraphicsDraw, FourCornersMapEachTriangleOnItsOwn) {
    FreshGraphics fresh;
    // A 2 x 2 image on a trapezoid: the top-left triangle's map puts image column 0 on the left
    // half of the top edge, the bottom-right triangle's map image column 1 on the right of the bottom.
    const int image = platform::MakeImageFromPixels(Pixels(2, 2, {A, B, C, D}));
    const int target = Target(8, 4);
    platform::DrawImageQuad(image, 2, 0, 6, 0, 8, 4, 0, 4, true);
    const auto pixels = Result(target);
    EXPECT_EQ(pixels[2], A);
    EXPECT_EQ(pixels[5], B);
    EXPECT_EQ(pixels[3 * 8 + 0], C);
    EXPECT_EQ(pixels[3 * 8 + 7], D);
    EXPECT_EQ(pixels[0], K);  // outside the trapezoid
}

TEST(GraphicsDraw, TiledDrawsRepeatThePatternFromTheOffset) {
    FreshGraphics fresh;
    const int image = platform::MakeImageFromPixels(Pixels(2, 2, {A, B, C, D}));
    int target = Target(6, 4);
    platform::DrawImageTiled(image, 0, 0, 5, 3, 1, 0, 1, 0, true);
    EXPECT_EQ(Result(target), (std::vector<uint32_t>{B, A, B, A, B, K,  //
                                                     D, C, D, C, D, K,  //
                                                     B, A, B, A, B, K,  //
                                                     K, K, K, K, K, K}));
    target = Target(6, 2);
    platform::DrawImageTiled(image, 0, 0, 6, 2, -1, 0, 2, 0, true);
    EXPECT_EQ(Result(target), (std::vector<uint32_t>{A, B, B, A, A, B,  //
                                                     A, B, B, A, A, B}));
    // A quarter turn about the rectangle's centre swaps the pattern's axes.
    target = Target(4, 4);
    platform::DrawImageTiled(image, 0, 0, 4, 4, 0, 0, 1, std::numbers::pi / 2, true);
    EXPECT_EQ(Result(target), (std::vector<uint32_t>{C, A, C, A,  //
                                                     D, B, D, B,  //
                                                     C, A, C, A,  //
                                                     D, B, D, B}));
}

TEST(GraphicsDraw, DrawingIntoImagesAndDerivedImages) {
    FreshGraphics fresh;
    const int canvas = platform::MakeScreenImage(4, 2, true);
    EXPECT_EQ(platform::ReadImagePixels(canvas).pixels, std::vector<uint32_t>(8, T));
    const int corner = platform::MakeDerivedImage(canvas, 2, 1, 2, 1);
    ASSERT_TRUE(platform::SetDrawTarget(corner));
    EXPECT_EQ(platform::DrawTargetSize().width, 2);
    platform::DrawBox(-5, -5, 50, 50, A, true);  // cut to the derived rectangle
    EXPECT_EQ(platform::ReadImagePixels(canvas).pixels, (std::vector<uint32_t>{T, T, T, T, T, T, A, A}));
    platform::ClearDrawTarget();
    EXPECT_EQ(platform::ReadImagePixels(canvas).pixels, std::vector<uint32_t>(8, T));
    const int opaque = platform::MakeScreenImage(2, 1, false);
    platform::SetDrawTarget(opaque);
    platform::ClearDrawTarget();
    EXPECT_EQ(platform::ReadImagePixels(opaque).pixels, (std::vector<uint32_t>{K, K}));
    // A clear of several rows of a derived image steps by its parent's rows and leaves the
    // pixels beside and below it.
    const int painted = Target(4, 4, A);
    platform::SetDrawTarget(platform::MakeDerivedImage(painted, 1, 1, 2, 2));
    platform::ClearDrawTarget();
    EXPECT_EQ(Result(painted), (std::vector<uint32_t>{A, A, A, A,  //
                                                      A, T, T, A,  //
                                                      A, T, T, A,  //
                                                      A, A, A, A}));
}

TEST(GraphicsDraw, PixelBlocksAndCoverageBitmaps) {
    FreshGraphics fresh;
    const int target = Target(4, 2);
    const uint32_t block[] = {A, 0x80000080u, 0, B};
    platform::DrawPixels(block, 2, 2, 2, -1, 0);  // the left column falls off the target
    const uint8_t coverage[] = {255, 128, 0, 64};
    platform::DrawCoverage(coverage, 2, 2, 2, 2, 0, 0xABFF0000u);
    EXPECT_EQ(Result(target), (std::vector<uint32_t>{0xFF000080u, K, 0xFFFF0000u, 0xFF800000u,  //
                                                     B, K, K, 0xFF400000u}));
}

TEST(GraphicsDraw, RuleBlendShowsTheImageWhereTheRuleIsAboveTheThreshold) {
    FreshGraphics fresh;
    const int image = platform::MakeImageFromPixels(PixelBuffer(4, 1, W));
    const int rule = platform::MakeImageFromPixels(Pixels(2, 1, {K, W}));  // stretched: dark left, bright right
    struct Case {
        int threshold;
        std::vector<uint32_t> want;
    } cases[] = {{0, {W, W, W, W}}, {128, {K, K, W, W}}, {255, {K, K, K, K}}};
    for (const Case& c : cases) {
        const int target = Target(4, 1);
        platform::DrawImageRuleBlend(image, 0, 0, rule, c.threshold, 1, true);
        EXPECT_EQ(Result(target), c.want) << "threshold " << c.threshold;
    }
    // A wide border fades: threshold 212 with a border of 128 puts the edge at level 191, so
    // level 255 lies half a border above it and shows at half strength.
    const int bright = platform::MakeImageFromPixels(PixelBuffer(1, 1, W));
    const int target = Target(1, 1);
    platform::DrawImageRuleBlend(image, 0, 0, bright, 212, 128, true);
    EXPECT_EQ(Result(target)[0], 0xFF7F7F7Fu);
}

}  // namespace
