// One scene that uses every kind of draw, compared with the reviewed golden
// tests/golden/graphics_scene.png (GAME_UPDATE_GOLDENS=1 writes it anew; look at it before
// committing). It is drawn on each vector path the processor has: every path must give the same
// frame.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/graphics.h"
#include "platform/png_file.h"
#include "platform/window.h"
#include "support/fresh_graphics.h"
#include "support/golden.h"
#include "support/temp_folder.h"
#include "support/vector_paths.h"

namespace {

using platform::BlendMode;
using platform::PixelBuffer;
using platform::RgbColour;
using platform::SamplingMode;


// A 48 x 36 colour ramp with a white frame and a red corner mark at the top left, so that turns
// and mirrors show.
PixelBuffer Ramp() {
    PixelBuffer p(48, 36);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x) {
            uint32_t c = RgbColour(x * 5, y * 7, 160 - x * 2);
            if (x == 0 || y == 0 || x == 47 || y == 35) c = 0xFFFFFFFFu;
            if (x < 8 && y < 8) c = 0xFFFF0000u;
            p.At(x, y) = c;
        }
    return p;
}

// A 24 x 24 orange disc whose edge fades out (premultiplied alpha).
PixelBuffer Disc() {
    PixelBuffer p(24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const double d = std::hypot(x + 0.5 - 12, y + 0.5 - 12);
            const uint32_t a = static_cast<uint32_t>(std::clamp((11.5 - d) * 96, 0.0, 255.0));
            p.At(x, y) = (a << 24) | ((255 * a / 255) << 16) | ((140 * a / 255) << 8) | (40 * a / 255);
        }
    return p;
}

// An 8 x 8 two-colour check.
PixelBuffer Check() {
    PixelBuffer p(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) p.At(x, y) = ((x / 4 + y / 4) % 2) ? RgbColour(60, 60, 90) : RgbColour(90, 90, 130);
    return p;
}

// A 10 x 14 coverage bitmap of a letter A, edges half covered.
std::vector<uint8_t> LetterA() {
    std::vector<uint8_t> c(10 * 14, 0);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 10; ++x) {
            const double half = y * 0.33;
            const double left = 5 - half, right = 5 + half;
            const bool stroke = std::fabs(x + 0.5 - left) < 1.2 || std::fabs(x + 0.5 - right) < 1.2 ||
                                (y == 8 && x > left && x < right);
            const bool edge = std::fabs(x + 0.5 - left) < 1.8 || std::fabs(x + 0.5 - right) < 1.8;
            c[static_cast<size_t>(y * 10 + x)] = stroke ? 255 : (edge ? 110 : 0);
        }
    return c;
}

void Label(int x, int y) {
    // A small marker in each cell's corner, drawn with a point and a short line.
    platform::SetDrawBlendMode(BlendMode::None, 255);
    platform::DrawPoint(x, y, RgbColour(255, 255, 0));
    platform::DrawLine(x + 2, y, x + 6, y, RgbColour(255, 255, 0));
}

class GraphicsScene : public testsupport::EachVectorPath {};

TEST_P(GraphicsScene, EveryDrawKindMatchesTheGolden) {
    testsupport::FreshGraphics fresh;
    ASSERT_TRUE(platform::OpenWindow(320, 240, 32));
    const int ramp = platform::MakeImageFromPixels(Ramp());
    const int disc = platform::MakeImageFromPixels(Disc());
    const int check = platform::MakeImageFromPixels(Check());
    const std::vector<uint8_t> letter = LetterA();

    // Background: a tiled check, and a turned tiling in the lower right.
    platform::ClearDrawTarget();
    platform::DrawImageTiled(check, 0, 0, 320, 240, 2, 3, 1, 0, false);
    platform::DrawImageTiled(check, 240, 180, 320, 240, 0, 0, 2, std::numbers::pi / 6, false);

    // Row 1: plain, region, stretched nearest, stretched bilinear and mirrored, float stretch.
    platform::DrawImage(ramp, 4, 4, true);
    platform::DrawImageRegion(ramp, 0, 0, 20, 20, 56, 4, true);
    platform::DrawImageStretched(ramp, 80, 4, 80 + 72, 4 + 27, true);
    platform::SetDrawSampling(SamplingMode::Bilinear);
    platform::DrawImageStretched(ramp, 156 + 72, 4, 156, 4 + 54, true);  // mirrored across
    platform::DrawImageStretchedF(ramp, 232.5f, 4.25f, 300.75f, 30.5f, true);
    platform::DrawImageRegionStretched(ramp, 24, 12, 12, 12, 232, 34, 268, 58, true);

    // Row 2: rotated with zoom, rotated about a point with separate scales, four corners.
    platform::DrawImageRotated(ramp, 40, 90, 0.8, std::numbers::pi / 7, true);
    platform::SetDrawSampling(SamplingMode::Nearest);
    platform::DrawImageRotated(ramp, 110, 90, 1.0, std::numbers::pi / 2, true);
    platform::SetDrawSampling(SamplingMode::Bilinear);
    platform::DrawImageRotatedAbout(ramp, 160, 66, 0, 0, 1.2, 0.7, std::numbers::pi / 10, true);
    platform::DrawImageQuad(ramp, 220, 66, 300, 72, 312, 118, 236, 110, true);
    platform::SetDrawSampling(SamplingMode::Nearest);

    // Row 3: the disc in every blend mode over a grey band, with brightness on the last two.
    platform::SetDrawBlendMode(BlendMode::None, 255);
    platform::DrawBox(0, 124, 320, 156, RgbColour(128, 128, 128), true);
    const struct {
        BlendMode mode;
        int param;
        int r, g, b;
    } discs[] = {
        {BlendMode::None, 255, 255, 255, 255},
        {BlendMode::Alpha, 128, 255, 255, 255},
        {BlendMode::Add, 255, 255, 255, 255},
        {BlendMode::Subtract, 200, 255, 255, 255},
        {BlendMode::Multiply, 255, 255, 255, 255},
        {BlendMode::InvertedSource, 255, 255, 255, 255},
        {BlendMode::MultiplyAlpha, 160, 255, 255, 255},
        {BlendMode::Alpha, 255, 80, 160, 255},
        {BlendMode::Add, 180, 0, 128, 255},
    };
    int x = 6;
    for (const auto& d : discs) {
        platform::SetDrawBlendMode(d.mode, d.param);
        platform::SetDrawBrightness(d.r, d.g, d.b);
        platform::DrawImage(disc, x, 128, true);
        x += 32;
    }
    platform::SetDrawBrightness(255, 255, 255);
    platform::SetDrawBlendMode(BlendMode::Alpha, 255);
    platform::DrawImage(disc, 294, 128, false);  // without transparency: its square shows

    // Row 4: primitives.
    platform::SetDrawBlendMode(BlendMode::None, 255);
    platform::DrawBox(6, 162, 36, 186, RgbColour(40, 200, 90), true);
    platform::DrawBox(40, 162, 70, 186, RgbColour(240, 240, 240), false);
    platform::DrawLine(76, 162, 106, 186, RgbColour(255, 80, 80));
    platform::DrawLine(76, 186, 106, 166, RgbColour(80, 160, 255), 4);
    platform::DrawTriangle(112, 186, 126, 160, 140, 186, RgbColour(250, 210, 60), true);
    platform::DrawTriangle(144, 186, 158, 160, 172, 186, RgbColour(250, 210, 60), false);
    platform::DrawOval(190, 174, 14, 11, RgbColour(200, 90, 220), true);
    platform::DrawOval(222, 174, 12, 12, RgbColour(200, 90, 220), false, 3);
    platform::SetDrawBlendMode(BlendMode::Alpha, 120);
    platform::DrawBox(20, 170, 60, 200, RgbColour(0, 0, 255), true);

    // Row 5: filters on copies, a coverage bitmap, a pixel block, the rule blend, the mask.
    platform::SetDrawBlendMode(BlendMode::None, 255);
    const int copies[4] = {platform::MakeImageFromPixels(Ramp()), platform::MakeImageFromPixels(Ramp()),
                           platform::MakeImageFromPixels(Ramp()), platform::MakeImageFromPixels(Ramp())};
    platform::FilterHsb(copies[0], 0, 150, 60, 20);
    platform::FilterGaussBlur(copies[1], 8, 300);
    platform::FilterInvert(copies[2]);
    platform::FilterLevels(copies[3], 40, 200, 160, 30, 220);
    for (int i = 0; i < 4; ++i) platform::DrawImage(copies[i], 4 + i * 50, 200, true);
    for (int i = 0; i < 3; ++i)
        platform::DrawCoverage(letter.data(), 10, 14, 10, 206 + i * 11, 204, RgbColour(255, 255, 255 - i * 100));
    const PixelBuffer smallDisc = Disc();
    platform::DrawPixels(smallDisc.pixels.data(), 12, 12, 24, 240, 220);  // a quarter of the disc
    platform::SetDrawBlendMode(BlendMode::Alpha, 255);
    platform::DrawImageRuleBlend(copies[2], 260, 200, ramp, 128, 64, true);

    // The mask: only a diagonal band of the off-screen composition reaches the screen.
    const int canvas = platform::MakeScreenImage(40, 30, true);
    platform::SetDrawTarget(canvas);
    platform::SetDrawBlendMode(BlendMode::None, 255);
    platform::DrawImageStretched(ramp, 0, 0, 40, 30, true);
    platform::SetDrawTarget(platform::kBackBufferTarget);
    ASSERT_TRUE(platform::CreateMaskScreen());
    platform::FillMaskScreen(1);
    PixelBuffer band(40, 30, 0xFF000000u);
    for (int y = 0; y < 30; ++y)
        for (int bx = 0; bx < 40; ++bx)
            if (std::abs(bx - y) < 8) band.At(bx, y) = 0xFFFFFFFFu;
    const int maskImage = platform::MakeImageFromPixels(band);
    const PixelBuffer maskPixels = platform::ReadImagePixels(maskImage);
    {  // mask images come from files, as games give them
        const testsupport::TempFolder folder;
        const std::string path = folder / "mask.png";
        ASSERT_TRUE(platform::SavePng(path, maskPixels));
        const int mask = platform::LoadMaskImage(path);
        ASSERT_GT(mask, 0);
        platform::DrawMaskImage(mask, 276, 160, 0);
    }
    platform::SetMaskUse(true);
    platform::DrawImage(canvas, 276, 160, true);
    platform::SetMaskUse(false);

    for (int cx : {4, 84, 164, 244})
        for (int cy : {1, 61, 121, 157, 197}) Label(cx, cy);

    EXPECT_TRUE(testsupport::MatchesGolden(platform::BackBuffer(), "graphics_scene"));
    platform::CloseWindow();
    ExpectRan(platform::VectorLoop::Blend);
    ExpectRan(platform::VectorLoop::BilinearSample);
    ExpectRan(platform::VectorLoop::Hsb);
    ExpectRan(platform::VectorLoop::BlurBoxes);
}

INSTANTIATE_ON_EACH_VECTOR_PATH(GraphicsScene);

}  // namespace
