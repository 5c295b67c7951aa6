// The HSB and blur filters pinned bit for bit: each case filters a fixed image of varied pixels
// (greys, saturated colours, an alpha ramp and an alpha edge, the extremes 0 and 255, random
// premultiplied pixels and random words, which the image takes with colour capped at alpha) and compares a hash of
// every pixel with the value recorded from the filters as they were first written. Any change of
// a single pixel changes the hash; a faster filter must keep them all, and so must every vector
// path (plain, AVX2, AVX-512): each test runs once on each path the processor has.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/blend.h"
#include "platform/graphics.h"
#include "support/fresh_graphics.h"
#include "support/vector_paths.h"

namespace graphics_filters_exact_test {
namespace {

using platform::PixelBuffer;
using platform::VectorLoop;
using testsupport::FreshGraphics;

// A small generator of our own, so the fixture never depends on the standard library's.
struct Lcg {
    uint64_t state;
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 32);
    }
};

uint32_t Premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    using platform::blend::Mul255;
    return (a << 24) | (Mul255(r, a) << 16) | (Mul255(g, a) << 8) | Mul255(b, a);
}

// The fixture: rows of kinds that repeat every eight rows, the rest of each row random.
PixelBuffer Fixture(int width, int height) {
    PixelBuffer pixels(width, height);
    Lcg random{static_cast<uint64_t>(width) * 1000 + static_cast<uint64_t>(height)};
    const uint32_t extremes[] = {0, 1, 127, 128, 254, 255};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t word = random.Next();
            const uint32_t v = static_cast<uint32_t>(x) & 0xFF;
            uint32_t p = 0;
            switch (y % 8) {
                case 0:  // greys, opaque
                    p = 0xFF000000u | v * 0x010101u;
                    break;
                case 1: {  // saturated colours around the hue circle, opaque or half transparent
                    const uint32_t step = v % 6, t = (v * 37) & 0xFF;
                    const uint32_t rgb[6][3] = {{255, t, 0}, {t, 255, 0}, {0, 255, t},
                                                {0, t, 255}, {t, 0, 255}, {255, 0, t}};
                    p = Premultiplied((x / 6) % 2 == 0 ? 255 : 128, rgb[step][0], rgb[step][1], rgb[step][2]);
                    break;
                }
                case 2:  // an alpha ramp over one colour
                    p = Premultiplied(v, 255, 128, 0);
                    break;
                case 3:  // extremes in every channel
                    p = (extremes[word % 6] << 24) | (extremes[(word >> 4) % 6] << 16) |
                        (extremes[(word >> 8) % 6] << 8) | extremes[(word >> 12) % 6];
                    if ((p >> 24) != 0) p = Premultiplied(p >> 24, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                    break;
                case 4:  // an alpha edge: opaque colour, then transparent
                    p = x < width / 2 ? (0xFF000000u | (word & 0xFFFFFFu)) : (x % 3 == 0 ? word & 0xFFFFFFu : 0);
                    break;
                case 5:
                case 6:  // random premultiplied colours, often opaque or transparent
                    p = Premultiplied(word % 4 == 0 ? 255 : (word % 4 == 1 ? 0 : word >> 24), (word >> 16) & 0xFF,
                                      (word >> 8) & 0xFF, word & 0xFF);
                    break;
                default:  // random words
                    p = word;
                    break;
            }
            pixels.At(x, y) = p;
        }
    return pixels;
}

uint64_t Hash(const PixelBuffer& pixels) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (uint32_t p : pixels.pixels)
        for (int i = 0; i < 4; ++i) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

uint64_t FilteredHash(int width, int height, const std::function<void(int)>& filter) {
    const int image = platform::MakeImageFromPixels(Fixture(width, height));
    filter(image);
    return Hash(platform::ReadImagePixels(image));
}

std::string Hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llXull", static_cast<unsigned long long>(v));
    return text;
}

class GraphicsFiltersExact : public testsupport::EachVectorPath {};

TEST_P(GraphicsFiltersExact, HueSaturationBrightness) {
    FreshGraphics fresh;
    struct Case {
        int mode, hue, saturation, brightness;
        uint64_t want;
    } cases[] = {
        {0, 0, 0, 0, 0xD443AFE1C9A694FDull},         // no change: still unpremultiplied and premultiplied again
        {0, 1, -1, 1, 0x61AFC7699EB65BCFull},        // a relative filter just started (as the screen shows it)
        {1, 200, 0, 0, 0x7FA82D0B71F21925ull},       // an absolute hue
        {0, 90, -40, 10, 0xDCFEADC410E1357Full},     // all three relative
        {0, -120, 0, 0, 0x0F3851ACCB7D1931ull},      // hue only
        {0, 37, 0, 0, 0xFB41CED91B38F4CDull},        // a hue between whole sixths
        {0, 180, 50, 0, 0x48877651334CFAF0ull},      // hue and saturation
        {0, 0, -255, 0, 0x1D0F6177A0D358E8ull},      // saturation only: grey
        {0, 0, 255, 0, 0xEAA45005876AF11Aull},       // saturation only: doubled
        {0, 0, 100, -50, 0x1F267EEA2291F6E8ull},     // saturation and darker
        {0, 0, 0, -128, 0x93A15768AE36213Full},      // brightness only: darker
        {0, 0, 0, 255, 0x24BFAA73663DDEE9ull},       // brightness only: white
        {1, 0, -100, 30, 0x717AAAFB5F6D6C20ull},     // absolute red, less saturated, lighter
        {1, 359, 255, -255, 0x638CD20D20B676FEull},  // absolute, black
        {1, 60, 0, 0, 0xC6ABDDA658600CD9ull},        // absolute yellow
        {1, 720, -300, -20, 0x4D04CA09F932852Bull},  // out of range arguments
    };
    for (const Case& c : cases) {
        const uint64_t got = FilteredHash(300, 16, [&](int image) {
            EXPECT_TRUE(platform::FilterHsb(image, c.mode, c.hue, c.saturation, c.brightness));
        });
        EXPECT_EQ(got, c.want) << "mode " << c.mode << " hue " << c.hue << " saturation " << c.saturation
                               << " brightness " << c.brightness << ": " << Hex(got);
    }
    ExpectRan(VectorLoop::Hsb);
}

TEST_P(GraphicsFiltersExact, GaussBlur) {
    FreshGraphics fresh;
    struct Case {
        int width, strength;
        uint64_t wantWide, wantTall;
    } cases[] = {
        {8, 1, 0xD443AFE1C9A694FDull, 0xF56C2BC45D4AA44Bull},        // a running change just started: boxes of radius 0
        {8, 150, 0xBDA7EC8283FC61F0ull, 0x8694EA791993C8C2ull},      // narrow
        {8, 400, 0x7EC872B9867982F7ull, 0xB7F5551A97283FD5ull},      // as the screen's map stage blurs
        {16, 200, 0xF9C76A59ABDBAFA3ull, 0x48435F420CC8C6BAull},     // three boxes of different radii
        {16, 1600, 0xAE086DDC12F703C7ull, 0x98AC6A3D088814F8ull},    // limited by the window
        {32, 450, 0xCDCD2077A0BE5BB4ull, 0x76BF8BCC564863ACull},     // three boxes of radius 4
        {32, 100000, 0x1A5CE18BA711A11Eull, 0x70FBA7C40CFDE0F0ull},  // as wide as a blur goes
        {2, 100, 0xE700A14AB2F563CAull, 0x58B1A98B3E8B08ECull},      // radius 1 in all
        {5, 300, 0x700C2A4660B98BE7ull, 0x5803C66653A9734Eull},      // a window of odd width
    };
    for (const Case& c : cases) {
        const auto blur = [&](int image) { EXPECT_TRUE(platform::FilterGaussBlur(image, c.width, c.strength)); };
        const uint64_t wide = FilteredHash(300, 16, blur), tall = FilteredHash(29, 45, blur);
        EXPECT_EQ(wide, c.wantWide) << "width " << c.width << " strength " << c.strength << ": " << Hex(wide);
        EXPECT_EQ(tall, c.wantTall) << "width " << c.width << " strength " << c.strength << ": " << Hex(tall);
    }
    ExpectRan(VectorLoop::BlurBoxes);
    ExpectRan(VectorLoop::Transpose);
}

// The filters of a screen frame with a colour filter and a blur on both stages, in their order.
TEST_P(GraphicsFiltersExact, ScreenFrameChain) {
    FreshGraphics fresh;
    const uint64_t got = FilteredHash(300, 16, [](int image) {
        EXPECT_TRUE(platform::FilterHsb(image, 0, 1, -1, 1));
        EXPECT_TRUE(platform::FilterGaussBlur(image, 8, 400));
        EXPECT_TRUE(platform::FilterHsb(image, 1, 200, 0, 0));
        EXPECT_TRUE(platform::FilterGaussBlur(image, 8, 1));
    });
    EXPECT_EQ(got, 0x6E4ED50A4A2885E1ull) << Hex(got);
    ExpectRan(VectorLoop::Hsb);
    ExpectRan(VectorLoop::BlurBoxes);
}

INSTANTIATE_ON_EACH_VECTOR_PATH(GraphicsFiltersExact);

}  // namespace
}  // namespace graphics_filters_exact_test
