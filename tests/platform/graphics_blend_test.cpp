// Blend modes x parameter x brightness on colour pairs, drawn through the public API onto 1 x 1
// targets with and without alpha; and long spans and filled boxes against single pixels on each
// vector path the processor has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics.h"
#include "support/fresh_graphics.h"
#include "support/vector_paths.h"

namespace {

using platform::BlendMode;
using testsupport::FreshGraphics;
using testsupport::Pixels;

// Draws src onto a 1 x 1 target holding dst and returns the target pixel.
uint32_t DrawOnto(uint32_t dst, uint32_t src, BlendMode mode, int param, int r, int g, int b, bool transparent = true) {
    // The target is made with an alpha channel and its pixel is replaced rather than drawn, so dst
    // arrives with its own alpha intact. Pixels are 0xAARRGGBB with colours already multiplied by
    // alpha.
    const int target = platform::MakeScreenImage(1, 1, true);
    platform::ReplaceImagePixels(target, Pixels(1, 1, {dst}));
    const int image = platform::MakeImageFromPixels(Pixels(1, 1, {src}));
    platform::SetDrawTarget(target);
    // Mode, parameter and brightness stay set after the return. A caller that draws for itself has
    // to set all three again before each draw, as the span and box tests do.
    platform::SetDrawBlendMode(mode, param);
    platform::SetDrawBrightness(r, g, b);
    platform::DrawImage(image, 0, 0, transparent);
    // The pixel has to be read while the target still exists, so both images are deleted only
    // afterwards.
    const uint32_t result = platform::ReadImagePixels(target).At(0, 0);
    platform::DeleteImage(image);
    platform::DeleteImage(target);
    return result;
}

// The formulas of the modes in real numbers on premultiplied channels 0..1, rounded at the end.
uint32_t Reference(uint32_t dst, uint32_t src, BlendMode mode, int param, int r, int g, int b) {
    // Shift 0 picks blue, 8 green, 16 red and 24 alpha, so index i of the arrays below is the
    // channel at bit 8 * i.
    auto channel = [](uint32_t p, int shift) { return ((p >> shift) & 0xFF) / 255.0; };
    // These two modes draw at full strength whatever the parameter is: None with parameter 0 still
    // puts white over black as white.
    const bool ignoresParam = mode == BlendMode::None || mode == BlendMode::Multiply;
    const double p = ignoresParam ? 1.0 : param / 255.0;
    const double colourBright[3] = {b / 255.0, g / 255.0, r / 255.0};  // channels blue, green, red
    const double sa = channel(src, 24);
    double s[4], d[4];
    for (int i = 0; i < 4; ++i) d[i] = channel(dst, 8 * i);
    for (int i = 0; i < 3; ++i) {
        // Inverting against the source's alpha instead of 1 keeps the colour premultiplied. Opaque
        // green 0xFF00FF00 turns into magenta, and a fully transparent pixel gives 0 - 0 = 0 and
        // so adds nothing.
        const double colour = mode == BlendMode::InvertedSource ? sa - channel(src, 8 * i) : channel(src, 8 * i);
        s[i] = colour * colourBright[i] * p;
    }
    // The parameter scales alpha along with the colours, but brightness does not: a darkened
    // source covers just as much of the target.
    s[3] = sa * p;
    double out[4];
    for (int i = 0; i < 4; ++i) {
        const bool colour = i < 3;
        switch (mode) {
            case BlendMode::Add:
                // Alpha is added and capped like the colours here, whereas Subtract and both
                // Multiply modes keep the target's alpha.
                out[i] = std::min(1.0, d[i] + s[i]);
                break;
            case BlendMode::Subtract:
                out[i] = colour ? std::max(0.0, d[i] - s[i]) : d[i];
                break;
            case BlendMode::Multiply:
            case BlendMode::MultiplyAlpha:
                // The factor is 1 where the source is transparent and the source colour itself
                // where it is opaque. For 0x80 on 0x80, 128 * 128 / 255 = 64.25, which rounds to
                // 0x40.
                out[i] = colour ? d[i] * (1 - s[3] + s[i]) : d[i];
                break;
            default:
                // None, Alpha and InvertedSource all end here as premultiplied "over". They differ
                // only in the parameter and the inversion already worked into s.
                out[i] = s[i] + d[i] * (1 - s[3]);
                break;
        }
    }
    uint32_t result = 0;
    // The clamp holds each rounded channel to 0..255, so that its bits cannot spill into the next
    // channel when shifted.
    for (int i = 0; i < 4; ++i)
        result |= static_cast<uint32_t>(std::lround(std::clamp(out[i], 0.0, 1.0) * 255)) << (8 * i);
    return result;
}

int LargestChannelDifference(uint32_t a, uint32_t b) {
    int largest = 0;
    // The worst single channel counts, not the sum. Both bytes become int before the subtraction,
    // because an unsigned difference below zero would wrap round to a huge number.
    for (int shift = 0; shift < 32; shift += 8)
        largest =
            std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return largest;
}

TEST(GraphicsBlend, EveryModeParameterAndBrightnessFollowsItsFormula) {
    FreshGraphics fresh;
    const BlendMode modes[] = {BlendMode::None,          BlendMode::Alpha,         BlendMode::Add,
                               BlendMode::Subtract,      BlendMode::Multiply,      BlendMode::InvertedSource,
                               BlendMode::MultiplyAlpha, static_cast<BlendMode>(7)};
    // Each colour is premultiplied, so no colour channel exceeds its alpha. A new pair has to keep
    // to this, since InvertedSource subtracts the colour from the alpha and would otherwise go
    // negative.
    struct Pair {
        uint32_t dst, src;
        const char* what;
    } pairs[] = {
        {0xFF2040C0u, 0xFFFF8000u, "opaque over opaque"},
        {0xFF608020u, 0x80402000u, "half-transparent source over opaque"},
        {0x00000000u, 0xFF10C080u, "opaque source onto transparent target"},
        {0x40201008u, 0x80004080u, "half-transparent onto partly transparent"},
    };
    const int params[] = {255, 100, 0};
    const int brightness[][3] = {{255, 255, 255}, {128, 255, 64}};
    for (BlendMode mode : modes)
        for (const Pair& pair : pairs)
            for (int param : params)
                for (const auto& br : brightness) {
                    // Mode 7 has no formula of its own: it draws as Alpha.
                    const BlendMode formula = static_cast<int>(mode) == 7 ? BlendMode::Alpha : mode;
                    const uint32_t got = DrawOnto(pair.dst, pair.src, mode, param, br[0], br[1], br[2]);
                    const uint32_t want = Reference(pair.dst, pair.src, formula, param, br[0], br[1], br[2]);
                    // Integer steps round twice (brightness x parameter, then the combination).
                    EXPECT_LE(LargestChannelDifference(got, want), 2)
                        << "mode " << static_cast<int>(mode) << ", " << pair.what << ", parameter " << param
                        << ", brightness " << br[0] << "," << br[1] << "," << br[2] << std::hex << ": got " << got
                        << ", want " << want;
                }
}

TEST(GraphicsBlend, ExactValuesOfEachMode) {
    FreshGraphics fresh;
    // The wanted values are worked out by hand and compared without tolerance, which pins the
    // rounding and the caps. In the first Add case 0x80 + 0x90 passes 0xFF and stays there, while
    // 0x80 + 0x30 gives 0xB0. The second Subtract case keeps the target's alpha of 0x40.
    struct Case {
        BlendMode mode;
        int param;
        int r, g, b;
        uint32_t dst, src, want;
    } cases[] = {
        {BlendMode::Alpha, 128, 255, 255, 255, 0xFF000000u, 0xFFFFFFFFu, 0xFF808080u},
        {BlendMode::Alpha, 0, 255, 255, 255, 0xFF123456u, 0xFFFFFFFFu, 0xFF123456u},
        {BlendMode::None, 0, 255, 255, 255, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {BlendMode::None, 255, 128, 255, 0, 0xFF000000u, 0xFFFFFFFFu, 0xFF80FF00u},
        {BlendMode::None, 255, 255, 255, 255, 0xFF0000FFu, 0x80800000u, 0xFF80007Fu},
        {BlendMode::Add, 255, 255, 255, 255, 0xFF808080u, 0xFF903010u, 0xFFFFB090u},
        {BlendMode::Add, 128, 255, 255, 255, 0xFF000000u, 0xFFFFFFFFu, 0xFF808080u},
        {BlendMode::Subtract, 255, 255, 255, 255, 0xFF808080u, 0xFF903010u, 0xFF005070u},
        {BlendMode::Subtract, 255, 255, 255, 255, 0x40404040u, 0xFF101010u, 0x40303030u},
        {BlendMode::Multiply, 0, 255, 255, 255, 0xFF808080u, 0xFF80FF00u, 0xFF408000u},
        {BlendMode::MultiplyAlpha, 0, 255, 255, 255, 0xFF808080u, 0xFF80FF00u, 0xFF808080u},
        {BlendMode::MultiplyAlpha, 255, 255, 255, 255, 0xFF808080u, 0xFF80FF00u, 0xFF408000u},
        {BlendMode::MultiplyAlpha, 255, 255, 255, 255, 0xFF808080u, 0x00000000u, 0xFF808080u},
        {BlendMode::InvertedSource, 255, 255, 255, 255, 0xFF000000u, 0xFF00FF00u, 0xFFFF00FFu},
        {BlendMode::InvertedSource, 255, 255, 255, 255, 0xFF0000FFu, 0x00000000u, 0xFF0000FFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawOnto(c.dst, c.src, c.mode, c.param, c.r, c.g, c.b), c.want)
            << "mode " << static_cast<int>(c.mode) << " param " << c.param << std::hex << " dst " << c.dst << " src "
            << c.src;
}

class GraphicsBlendEachPath : public testsupport::EachVectorPath {};

TEST_P(GraphicsBlendEachPath, LongSpansBlendLikeSinglePixels) {
    // Long spans run through loops that take several pixels at once; each pixel must come out as
    // it does alone.
    FreshGraphics fresh;
    // 261 is 32 * 8 + 5, so five pixels are left over after the last whole block. A multiple of
    // eight would leave the remainder untested.
    constexpr int kWidth = 261;  // many blocks of eight and a remainder
    uint32_t seed = 12345;
    // A fixed seed gives the same pixels on every run. The unsigned arithmetic wraps by design,
    // and the low eight bits are dropped because they repeat quickly in a generator of this kind.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    auto premultiplied = [&next](uint32_t alpha) {
        uint32_t p = alpha << 24;
        // The remainder lies in 0..alpha, so the result is validly premultiplied. Alpha 0 gives an
        // all-zero pixel, and alpha 255 allows the full range. An alpha above 255 would break the
        // packing.
        for (int shift = 0; shift < 24; shift += 8) p |= (next() % (alpha + 1)) << shift;
        return p;
    };
    // Alphas mixed pixel by pixel, and in runs of ten that fill whole blocks of eight with
    // transparent or opaque pixels (which the loops may treat apart).
    std::vector<uint32_t> mixed(kWidth), runs(kWidth), dst(kWidth);
    for (int i = 0; i < kWidth; ++i) {
        // The third entry is drawn anew for each i, even where neither row uses it. Counted in
        // eights from the left, runs has pixels 0 to 7 all transparent and 40 to 47 all opaque.
        const uint32_t alphas[] = {0, 255, next() & 0xFF};
        mixed[static_cast<size_t>(i)] = premultiplied(alphas[i % 3]);
        runs[static_cast<size_t>(i)] = premultiplied(alphas[(i / 10) % 3]);
        // Opaque and arbitrary alphas alternate in the target, so each group of neighbouring
        // pixels holds both.
        dst[static_cast<size_t>(i)] = premultiplied(i % 2 ? 255 : next() & 0xFF);
    }
    const BlendMode modes[] = {BlendMode::None,     BlendMode::Alpha,          BlendMode::Add,
                               BlendMode::Subtract, BlendMode::InvertedSource, BlendMode::MultiplyAlpha};
    const int brightness[][3] = {{255, 255, 255}, {128, 255, 64}};
    for (const std::vector<uint32_t>& src : {mixed, runs})
        for (BlendMode mode : modes)
            for (int param : {255, 140})
                for (const auto& br : brightness)
                    for (bool transparent : {true, false}) {
                        // Each combination needs a new target, as the draw before it has changed
                        // the pixels.
                        const int target = platform::MakeScreenImage(kWidth, 1, true);
                        platform::ReplaceImagePixels(target, Pixels(kWidth, 1, dst));
                        const int image = platform::MakeImageFromPixels(Pixels(kWidth, 1, src));
                        platform::SetDrawTarget(target);
                        platform::SetDrawBlendMode(mode, param);
                        platform::SetDrawBrightness(br[0], br[1], br[2]);
                        platform::DrawImage(image, 0, 0, transparent);
                        // The row is the test's own copy, so the target can go before DrawOnto
                        // makes targets of its own and redirects drawing to them.
                        const std::vector<uint32_t> row = platform::ReadImagePixels(target).pixels;
                        platform::DeleteImage(image);
                        platform::DeleteImage(target);
                        for (int i = 0; i < kWidth; ++i) {
                            const size_t k = static_cast<size_t>(i);
                            // Equality is exact here, unlike the tolerance of 2 against the
                            // real-number formula: both sides are results of the library, so even
                            // their rounding has to agree.
                            EXPECT_EQ(row[k], DrawOnto(dst[k], src[k], mode, param, br[0], br[1], br[2], transparent))
                                << "mode " << static_cast<int>(mode) << " parameter " << param << " brightness "
                                << br[0] << " transparent " << transparent << " pixel " << i;
                        }
                    }
    ExpectRan(platform::VectorLoop::Blend);
}

TEST_P(GraphicsBlendEachPath, FilledBoxesBlendLikeSinglePixels) {
    // A box's rows blend one colour, which is prepared once for the whole row; each pixel must come
    // out as the same colour drawn alone.
    FreshGraphics fresh;
    constexpr int kWidth = 261;
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::vector<uint32_t> dst(kWidth);
    for (int i = 0; i < kWidth; ++i) {
        const uint32_t alpha = i % 2 ? 255 : next() & 0xFF;
        uint32_t p = alpha << 24;
        for (int shift = 0; shift < 24; shift += 8) p |= (next() % (alpha + 1)) << shift;
        dst[static_cast<size_t>(i)] = p;
    }
    const BlendMode modes[] = {BlendMode::None,         BlendMode::Alpha,    BlendMode::Add,
                               BlendMode::Subtract,     BlendMode::Multiply, BlendMode::InvertedSource,
                               BlendMode::MultiplyAlpha};
    const int brightness[][3] = {{255, 255, 255}, {128, 255, 64}};
    // Parameter 254 sits one step below full strength, so a shortcut taken for 255 must not reach
    // it. Parameter 0 must leave the target alone in some modes, yet not in None and Multiply.
    for (uint32_t colour : {0x00C86420u, 0x00FFFFFFu, 0x00000000u})
        for (BlendMode mode : modes)
            for (int param : {255, 254, 140, 0})
                for (const auto& br : brightness) {
                    const int target = platform::MakeScreenImage(kWidth, 1, true);
                    platform::ReplaceImagePixels(target, Pixels(kWidth, 1, dst));
                    platform::SetDrawTarget(target);
                    platform::SetDrawBlendMode(mode, param);
                    platform::SetDrawBrightness(br[0], br[1], br[2]);
                    platform::DrawBox(0, 0, kWidth, 1, colour, true);
                    const std::vector<uint32_t> row = platform::ReadImagePixels(target).pixels;
                    platform::DeleteImage(target);
                    for (int i = 0; i < kWidth; ++i) {
                        const size_t k = static_cast<size_t>(i);
                        // Box colours carry no alpha in their top byte, but a box is drawn opaque.
                        // The single pixel therefore needs 0xFF put in to be the same source.
                        EXPECT_EQ(row[k], DrawOnto(dst[k], 0xFF000000u | colour, mode, param, br[0], br[1], br[2]))
                            << "colour " << colour << " mode " << static_cast<int>(mode) << " parameter " << param
                            << " brightness " << br[0] << " pixel " << i;
                    }
                }
    ExpectRan(platform::VectorLoop::Blend);
}

// The TEST_P bodies above run only through this instantiation, once for each parameter it
// supplies.
INSTANTIATE_ON_EACH_VECTOR_PATH(GraphicsBlendEachPath);

TEST(GraphicsBlend, WithoutTransparencyTheSourceShowsAsOverBlack) {
    FreshGraphics fresh;
    // Half-transparent red drawn without transparency is dark red, fully covering.
    EXPECT_EQ(DrawOnto(0xFFFFFFFFu, 0x80800000u, BlendMode::None, 255, 255, 255, 255, false), 0xFF800000u);
    // Even a fully transparent source covers the target here: white becomes opaque black instead
    // of staying white.
    EXPECT_EQ(DrawOnto(0xFFFFFFFFu, 0x00000000u, BlendMode::Alpha, 255, 255, 255, 255, false), 0xFF000000u);
    // With transparency the white target shows through: red is 0x80 + 0x7F = 0xFF, while green and
    // blue keep 255 - 128 = 0x7F.
    EXPECT_EQ(DrawOnto(0xFFFFFFFFu, 0x80800000u, BlendMode::None, 255, 255, 255, 255, true), 0xFFFF7F7Fu);
}

TEST(GraphicsBlend, StateIsClampedAndKept) {
    FreshGraphics fresh;
    // Out-of-range values are pulled to the nearest end of 0..255 and not wrapped; 300 taken as a
    // byte would read back as 44.
    platform::SetDrawBlendMode(BlendMode::Add, 300);
    EXPECT_EQ(platform::DrawBlendMode(), BlendMode::Add);
    EXPECT_EQ(platform::DrawBlendParam(), 255);
    platform::SetDrawBlendMode(BlendMode::Alpha, -5);
    EXPECT_EQ(platform::DrawBlendParam(), 0);
    platform::SetDrawBrightness(-10, 128, 999);
    // Brightness reads back packed as 0xFFRRGGBB: -10 becomes 00, 128 is 80 and 999 becomes FF.
    EXPECT_EQ(platform::DrawBrightness(), 0xFF0080FFu);
    platform::ResetDrawState();
    EXPECT_EQ(platform::DrawBlendMode(), BlendMode::None);
    EXPECT_EQ(platform::DrawBrightness(), 0xFFFFFFFFu);
}

}  // namespace
