// Filters on small images: invert, levels, hue-saturation-brightness and the Gauss blur (the last
// two on each vector path the processor has).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics.h"
#include "support/fresh_graphics.h"
#include "support/vector_paths.h"

namespace {

using platform::PixelBuffer;
using testsupport::FreshGraphics;
using testsupport::Pixels;

uint32_t Filtered(uint32_t pixel, const std::function<bool(int)>& filter) {
    const int image = platform::MakeImageFromPixels(Pixels(1, 1, {pixel}));
    EXPECT_TRUE(filter(image));
    return platform::ReadImagePixels(image).At(0, 0);
}

TEST(GraphicsFilters, InvertKeepsAlpha) {
    FreshGraphics fresh;
    const int image = platform::MakeImageFromPixels(Pixels(3, 1, {0xFF102030u, 0x80400000u, 0}));
    ASSERT_TRUE(platform::FilterInvert(image));
    EXPECT_EQ(platform::ReadImagePixels(image).pixels, (std::vector<uint32_t>{0xFFEFDFCFu, 0x80408080u, 0}));
    EXPECT_FALSE(platform::FilterInvert(-1));
}

TEST(GraphicsFilters, Levels) {
    FreshGraphics fresh;
    struct Case {
        int inMin, inMax, gamma, outMin, outMax;
        uint32_t pixel, want;
    } cases[] = {
        {0, 255, 100, 0, 255, 0xFF40C012u, 0xFF40C012u},     // identity
        {64, 192, 100, 0, 255, 0xFF4080C0u, 0xFF0080FFu},    // 64 -> 0, 128 -> 128, 192 -> 255
        {64, 192, 100, 0, 255, 0xFF20F000u, 0xFF00FF00u},    // outside the input range: clamped
        {0, 255, 100, 50, 100, 0xFF00FF80u, 0xFF32644Bu},    // output range 50..100
        {0, 255, 200, 0, 255, 0xFF004040u, 0xFF008080u},     // gamma 2: 64 -> 128
        {0, 255, 100, 255, 0, 0xFF00FF30u, 0xFFFF00CFu},     // reversed output inverts
        {0, 255, 100, 255, 0, 0x80404040u, 0x80404040u},     // straight grey 128 -> 127, premultiplied
        {-50, 999, 100, -9, 300, 0xFF112233u, 0xFF112233u},  // arguments clamped to 0..255
        {100, 100, 100, 0, 255, 0xFF63646Fu, 0xFF00FFFFu},   // no input range: a step at 100
    };
    for (const Case& c : cases)
        EXPECT_EQ(Filtered(c.pixel,
                           [&](int image) {
                               return platform::FilterLevels(image, c.inMin, c.inMax, c.gamma, c.outMin, c.outMax);
                           }),
                  c.want)
            << c.inMin << ".." << c.inMax << " gamma " << c.gamma << " out " << c.outMin << ".." << c.outMax;
}

class GraphicsFiltersEachPath : public testsupport::EachVectorPath {};

TEST_P(GraphicsFiltersEachPath, HueSaturationBrightness) {
    FreshGraphics fresh;
    struct Case {
        int mode, hue, saturation, brightness;
        uint32_t pixel, want;
    } cases[] = {
        {0, 0, 0, 0, 0xFF123456u, 0xFF123456u},
        {0, 120, 0, 0, 0xFFFF0000u, 0xFF00FF00u},
        {0, 240, 0, 0, 0xFFFF0000u, 0xFF0000FFu},
        {0, -120, 0, 0, 0xFFFF0000u, 0xFF0000FFu},
        {0, 480, 0, 0, 0xFFFF0000u, 0xFF00FF00u},
        {1, 60, 0, 0, 0xFFFF0000u, 0xFFFFFF00u},   // absolute hue: yellow
        {1, 180, 0, 0, 0xFF00FF00u, 0xFF00FFFFu},  // absolute hue: cyan
        {1, 180, 0, 0, 0xFF808080u, 0xFF808080u},  // grey has no hue to set
        {0, 0, -255, 0, 0xFFFF0000u, 0xFF808080u},
        {0, 0, 255, 0, 0xFFC86464u, 0xFFFA3232u},  // twice the chroma about the same lightness
        {0, 0, 0, -255, 0xFF123456u, 0xFF000000u},
        {0, 0, 0, 255, 0xFF123456u, 0xFFFFFFFFu},
        {0, 0, 0, -128, 0xFF808080u, 0xFF404040u},
        {0, 120, 0, 0, 0x80800000u, 0x80008000u},  // half-transparent red turns half-transparent green
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            Filtered(c.pixel,
                     [&](int image) { return platform::FilterHsb(image, c.mode, c.hue, c.saturation, c.brightness); }),
            c.want)
            << "mode " << c.mode << " hue " << c.hue << " saturation " << c.saturation << " brightness " << c.brightness
            << std::hex << " pixel " << c.pixel;
    ExpectRan(platform::VectorLoop::Hsb);
}

// A black image with one white pixel in the middle, blurred.
PixelBuffer BlurredDot(int size, int width, int strength) {
    PixelBuffer pixels(size, size, 0xFF000000u);
    pixels.At(size / 2, size / 2) = 0xFFFFFFFFu;
    const int image = platform::MakeImageFromPixels(pixels);
    EXPECT_TRUE(platform::FilterGaussBlur(image, width, strength));
    return platform::ReadImagePixels(image);
}

int Grey(const PixelBuffer& p, int x, int y) {
    return static_cast<int>(p.At(x, y) & 0xFF);
}

TEST_P(GraphicsFiltersEachPath, GaussBlurSpreadsSymmetricallyWithinItsWindow) {
    FreshGraphics fresh;
    const int size = 41, c = size / 2;
    for (int width : {8, 16, 32}) {
        const PixelBuffer blurred = BlurredDot(size, width, 100000);  // as strong as the window allows
        int total = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int v = Grey(blurred, x, y);
                total += v;
                EXPECT_EQ(v, Grey(blurred, size - 1 - x, y)) << x << "," << y;
                EXPECT_EQ(v, Grey(blurred, x, size - 1 - y)) << x << "," << y;
                // Nothing reaches past half the window from the dot.
                if (std::abs(x - c) > width / 2 || std::abs(y - c) > width / 2) {
                    EXPECT_EQ(v, 0) << x << "," << y;
                }
                EXPECT_EQ(blurred.At(x, y) >> 24, 0xFFu);
            }
        EXPECT_NEAR(total, 255, 40) << "width " << width;  // the light is spread, not lost
        EXPECT_GE(Grey(blurred, c, c), Grey(blurred, c + 1, c));
    }
    // More strength spreads further, until the window stops it: compare the light left in the centre.
    EXPECT_GT(Grey(BlurredDot(size, 32, 100), c, c), Grey(BlurredDot(size, 32, 400), c, c));
    EXPECT_GT(Grey(BlurredDot(size, 32, 400), c, c), Grey(BlurredDot(size, 32, 1600), c, c));
    EXPECT_EQ(Grey(BlurredDot(size, 8, 400), c, c), Grey(BlurredDot(size, 8, 1600), c, c));
    ExpectRan(platform::VectorLoop::BlurBoxes);
    ExpectRan(platform::VectorLoop::Transpose);
}

TEST_P(GraphicsFiltersEachPath, GaussBlurKeepsFlatAreasAndEdges) {
    FreshGraphics fresh;
    PixelBuffer pixels(20, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x) pixels.At(x, y) = x < 10 ? 0xFF204060u : 0x80808080u;
    const int image = platform::MakeImageFromPixels(pixels);
    ASSERT_TRUE(platform::FilterGaussBlur(image, 8, 800));
    const PixelBuffer blurred = platform::ReadImagePixels(image);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(blurred.At(0, y), 0xFF204060u);  // the edge repeats outward: flat stays flat
        EXPECT_EQ(blurred.At(19, y), 0x80808080u);
        EXPECT_NE(blurred.At(9, y), 0xFF204060u);  // the step is softened
    }
    const uint32_t before = blurred.At(9, 0);
    ASSERT_TRUE(platform::FilterGaussBlur(image, 8, 0));  // no strength: nothing changes
    EXPECT_EQ(platform::ReadImagePixels(image).At(9, 0), before);
    EXPECT_FALSE(platform::FilterGaussBlur(-1, 8, 100));
    ExpectRan(platform::VectorLoop::BlurBoxes);
}

INSTANTIATE_ON_EACH_VECTOR_PATH(GraphicsFiltersEachPath);

}  // namespace
