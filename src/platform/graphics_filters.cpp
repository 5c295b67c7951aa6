// Image filters of graphics.h, applied in place to an image's pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics_internal.h"

namespace platform {
namespace {

// Calls fn on every pixel of the image; false for an invalid handle.
template <typename Fn>
bool ForEachPixel(int image, Fn&& fn) {
    auto surface = gfx::ImageSurface(image);
    if (!surface) return false;
    for (int y = 0; y < surface->height; ++y) {
        uint32_t* row = surface->Row(y);
        for (int x = 0; x < surface->width; ++x) row[x] = fn(row[x]);
    }
    return true;
}

// Applies a per-channel table to the straight (unpremultiplied) colour of a pixel.
uint32_t ApplyTable(uint32_t p, const uint8_t table[256]) {
    const uint32_t a = p >> 24;
    if (a == 0) return p;
    uint32_t c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
    for (uint32_t& v : c) {
        if (a != 255) v = std::min<uint32_t>(255, (v * 255 + a / 2) / a);
        v = table[v];
        if (a != 255) v = blend::Mul255(v, a);
    }
    return (a << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

// ---------------------------------------------------------------------------------------------
// Hue, saturation, brightness. Hue and saturation are those of the HSL model, so that turning the
// hue or changing the saturation keeps a colour's lightness.

struct HsbSettings {
    bool absolute = false;
    float hueSixths = 0;   // hue turn (or absolute hue) in sixths of a turn, 0..6
    float saturation = 1;  // factor
    bool turnHue = false;  // the hue changes (else only the saturation is scaled)
};

// HSB filtering runs over chunks of a row in three steps: the pixels are unpremultiplied into
// straight colours, the colours are adjusted as floats in branch-free loops that the compiler
// vectorises, and the brightness table and the premultiplication are applied on the way back. A
// full screen is filtered every frame while a screen filter is on.
constexpr int kHsbChunk = 256;

struct HsbChunk {
    uint32_t straight[kHsbChunk];  // 0x..RRGGBB, unpremultiplied; adjusted in place
    float r[kHsbChunk], g[kHsbChunk], b[kHsbChunk];
};

// The loops below are written to vectorise: every value is computed before it is chosen, and
// they are compiled without trapping floating-point math (we never read the floating-point
// exception flags; the values computed are the same), so that the compiler may compute both sides
// of a choice. Min and Max are our own because the standard ones would not be inlined under the
// changed options.
#pragma GCC push_options
#pragma GCC optimize("no-trapping-math")

inline float MaxF(float a, float b) {
    return a < b ? b : a;
}
inline float MinF(float a, float b) {
    return b < a ? b : a;
}

// Hue and saturation of the HSL model, worked in chroma terms: a colour is its lightness L, its
// chroma C = max - min, and its hue as a position 0..6 around the six sectors between the primary
// and secondary colours. Scaling the saturation scales C, up to the largest chroma that lightness
// allows (min(2L, 2 - 2L)); turning the hue moves the position (or sets it, with an absolute
// hue). Both keep L. Grey has no hue and no saturation to scale, and stays as it is.
template <bool TurnHue, bool Absolute>
[[gnu::always_inline]] inline void AdjustChunkBody(HsbChunk& c, int n, const HsbSettings& s) {
    float* __restrict r = c.r;
    float* __restrict g = c.g;
    float* __restrict b = c.b;
    const uint32_t* __restrict straight = c.straight;
    for (int i = 0; i < n; ++i) {
        r[i] = static_cast<float>((straight[i] >> 16) & 0xFF) / 255.0f;
        g[i] = static_cast<float>((straight[i] >> 8) & 0xFF) / 255.0f;
        b[i] = static_cast<float>(straight[i] & 0xFF) / 255.0f;
    }
    const float saturation = s.saturation, shift = s.hueSixths;
    for (int i = 0; i < n; ++i) {
        const float R = r[i], G = g[i], B = b[i];
        const float high = MaxF(MaxF(R, G), B), low = MinF(MinF(R, G), B);
        const float chroma = high - low, lightness2 = high + low;
        const float widest = MinF(lightness2, 2 - lightness2);
        const float newChroma = MinF(chroma * saturation, widest);
        float newR, newG, newB;
        if constexpr (!TurnHue) {
            // Only the saturation: every channel moves toward or away from the lightness.
            const float middle = lightness2 / 2, factor = newChroma / (chroma > 0 ? chroma : 1.0f);
            newR = middle + (R - middle) * factor;
            newG = middle + (G - middle) * factor;
            newB = middle + (B - middle) * factor;
        } else {
            float hue12 = shift;
            if constexpr (!Absolute) {
                const float safeChroma = chroma > 0 ? chroma : 1.0f;
                const float hueR = (G - B) / safeChroma + (G < B ? 6.0f : 0.0f);
                const float hueG = (B - R) / safeChroma + 2;
                const float hueB = (R - G) / safeChroma + 4;
                hue12 = (high == R ? hueR : (high == G ? hueG : hueB)) + shift;
            }
            // The hue lies in 0..12 here, so one turn at most comes off (as hue - 6 floor(hue / 6)).
            const float wrapped = hue12 - 6;
            const float hue = hue12 >= 6 ? wrapped : hue12;
            const float bottom = (lightness2 - newChroma) / 2, top = bottom + newChroma;
            const int wholeSector = static_cast<int>(hue);
            const float sector = static_cast<float>(wholeSector < 5 ? wholeSector : 5);
            const float step = hue - sector;
            // Within each sector one channel is at the top, one at the bottom, and one rises
            // toward the next primary or falls from the last.
            const float rising = bottom + newChroma * step, falling = top - newChroma * step;
            newR = bottom, newG = bottom, newB = bottom;
            newR = sector == 4 ? rising : newR;
            newR = sector == 1 ? falling : newR;
            newR = sector == 0 ? top : newR;
            newR = sector == 5 ? top : newR;
            newG = sector == 0 ? rising : newG;
            newG = sector == 3 ? falling : newG;
            newG = sector == 1 ? top : newG;
            newG = sector == 2 ? top : newG;
            newB = sector == 2 ? rising : newB;
            newB = sector == 5 ? falling : newB;
            newB = sector == 3 ? top : newB;
            newB = sector == 4 ? top : newB;
        }
        r[i] = chroma > 0 ? newR : R;
        g[i] = chroma > 0 ? newG : G;
        b[i] = chroma > 0 ? newB : B;
    }
    // Back to bytes, rounded.
    const auto toByte = [](float v) { return static_cast<uint32_t>(MinF(MaxF(v * 255 + 0.5f, 0.0f), 255.0f)); };
    uint32_t* __restrict out = c.straight;
    for (int i = 0; i < n; ++i) out[i] = (toByte(r[i]) << 16) | (toByte(g[i]) << 8) | toByte(b[i]);
}

template <bool TurnHue, bool Absolute>
void AdjustChunkBase(HsbChunk& c, int n, const HsbSettings& s) {
    AdjustChunkBody<TurnHue, Absolute>(c, n, s);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool TurnHue, bool Absolute>
[[gnu::target("avx2")]] void AdjustChunkAvx2(HsbChunk& c, int n, const HsbSettings& s) {
    AdjustChunkBody<TurnHue, Absolute>(c, n, s);
}
#endif

#pragma GCC pop_options

template <bool TurnHue, bool Absolute>
void AdjustChunkAs(HsbChunk& c, int n, const HsbSettings& s) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (blend::CpuHasAvx2()) return AdjustChunkAvx2<TurnHue, Absolute>(c, n, s);
#endif
    AdjustChunkBase<TurnHue, Absolute>(c, n, s);
}

void AdjustChunk(HsbChunk& c, int n, const HsbSettings& s) {
    if (!s.turnHue)
        AdjustChunkAs<false, false>(c, n, s);
    else if (s.absolute)
        AdjustChunkAs<true, true>(c, n, s);
    else
        AdjustChunkAs<true, false>(c, n, s);
}

void HsbRow(uint32_t* row, int width, const HsbSettings& s, bool changeColour, const uint8_t brightness[256]) {
    static HsbChunk chunk;
    for (int done = 0; done < width; done += kHsbChunk) {
        uint32_t* pixels = row + done;
        const int n = std::min(kHsbChunk, width - done);
        for (int i = 0; i < n; ++i) {
            const uint32_t p = pixels[i], a = p >> 24;
            uint32_t straight = p & 0x00FFFFFFu;
            if (a != 255 && a != 0) {
                const auto up = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
                straight = (up((p >> 16) & 0xFF) << 16) | (up((p >> 8) & 0xFF) << 8) | up(p & 0xFF);
            }
            chunk.straight[i] = straight;
        }
        if (changeColour) AdjustChunk(chunk, n, s);
        for (int i = 0; i < n; ++i) {
            const uint32_t a = pixels[i] >> 24;
            if (a == 0) continue;  // fully transparent pixels keep their value
            const uint32_t v = chunk.straight[i];
            uint32_t c[3] = {brightness[(v >> 16) & 0xFF], brightness[(v >> 8) & 0xFF], brightness[v & 0xFF]};
            if (a != 255)
                for (uint32_t& channel : c) channel = blend::Mul255(channel, a);
            pixels[i] = (a << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Gauss blur: three box blurs in a row, each run down the columns and then (after a transpose)
// along the rows. Three boxes of the right widths come within a few percent of a Gaussian, and a
// box costs the same for any width, so a full screen blurs in about a millisecond.

// The radii of three boxes whose succession approximates a Gaussian of deviation sigma, their
// total limited to maxRadius.
void BoxRadii(double sigma, int maxRadius, int radii[3]) {
    const double ideal = std::sqrt(4 * sigma * sigma + 1);  // from variance sigma^2 = 3 (w^2 - 1) / 12
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int boxesLower = static_cast<int>(std::lround(m));
    int total = 0;
    for (int i = 0; i < 3; ++i) {
        radii[i] = ((i < boxesLower ? lower : upper) - 1) / 2;
        total += radii[i];
    }
    if (total > maxRadius) {
        for (int i = 0; i < 3; ++i) radii[i] = maxRadius / 3 + (i < maxRadius % 3 ? 1 : 0);
    }
}

// One box pass down the columns of a rows x rowBytes block of bytes: dst row y is the mean of
// src rows y - radius .. y + radius, edge rows repeated. The mean is sum * m >> 24 with
// m = 2^24 / (2 radius + 1) rounded: the sum is at most 255 (2 radius + 1), so the product fits
// 32 bits, and its error stays far below the distance of an odd divisor's quotient from .5, so
// every mean is rounded exactly. Written to vectorise across the row.
[[gnu::always_inline]] inline void BoxDownBody(const uint8_t* src, uint8_t* dst, int rowBytes, int rows, int radius,
                                               std::vector<uint32_t>& sums) {
    auto row = [&](int y) { return src + static_cast<size_t>(std::clamp(y, 0, rows - 1)) * rowBytes; };
    sums.assign(static_cast<size_t>(rowBytes), 0);
    uint32_t* __restrict sum = sums.data();
    for (int k = -radius; k <= radius; ++k) {
        const uint8_t* __restrict r = row(k);
        for (int i = 0; i < rowBytes; ++i) sum[i] += r[i];
    }
    const uint32_t scale = static_cast<uint32_t>(((1u << 24) + radius) / (2 * radius + 1));
    for (int y = 0; y < rows; ++y) {
        uint8_t* __restrict out = dst + static_cast<size_t>(y) * rowBytes;
        const uint8_t* __restrict enter = row(y + radius + 1);
        const uint8_t* __restrict leave = row(y - radius);
        for (int i = 0; i < rowBytes; ++i) {
            const uint32_t total = sum[i];
            out[i] = static_cast<uint8_t>((total * scale + (1u << 23)) >> 24);
            sum[i] = total + enter[i] - leave[i];
        }
    }
}

void BoxDownBase(const uint8_t* src, uint8_t* dst, int rowBytes, int rows, int radius, std::vector<uint32_t>& sums) {
    BoxDownBody(src, dst, rowBytes, rows, radius, sums);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same compiled for AVX2, chosen at run time where the processor has it.
[[gnu::target("avx2")]] void BoxDownAvx2(const uint8_t* src, uint8_t* dst, int rowBytes, int rows, int radius,
                                         std::vector<uint32_t>& sums) {
    BoxDownBody(src, dst, rowBytes, rows, radius, sums);
}
#endif

void BoxDown(const uint8_t* src, uint8_t* dst, int rowBytes, int rows, int radius, std::vector<uint32_t>& sums) {
    if (radius <= 0) {
        std::memcpy(dst, src, static_cast<size_t>(rowBytes) * rows);
        return;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    if (blend::CpuHasAvx2()) return BoxDownAvx2(src, dst, rowBytes, rows, radius, sums);
#endif
    BoxDownBase(src, dst, rowBytes, rows, radius, sums);
}

// dst (height x width) := the transpose of src (width x height), in cache-sized tiles.
void Transpose(const uint32_t* src, uint32_t* dst, int width, int height) {
    constexpr int kTile = 16;
    for (int y0 = 0; y0 < height; y0 += kTile)
        for (int x0 = 0; x0 < width; x0 += kTile)
            for (int y = y0; y < std::min(y0 + kTile, height); ++y)
                for (int x = x0; x < std::min(x0 + kTile, width); ++x)
                    dst[static_cast<size_t>(x) * height + y] = src[static_cast<size_t>(y) * width + x];
}

void ThreeBoxesDown(std::vector<uint32_t>& a, std::vector<uint32_t>& b, int width, int height, const int radii[3],
                    std::vector<uint32_t>& sum) {
    auto bytes = [](std::vector<uint32_t>& v) { return reinterpret_cast<uint8_t*>(v.data()); };
    BoxDown(bytes(a), bytes(b), width * 4, height, radii[0], sum);
    BoxDown(bytes(b), bytes(a), width * 4, height, radii[1], sum);
    BoxDown(bytes(a), bytes(b), width * 4, height, radii[2], sum);
}

}  // namespace

bool FilterHsb(int image, int hueMode, int hue, int saturation, int brightness) {
    HsbSettings s;
    s.absolute = hueMode == 1;
    const double turns = hue / 360.0;
    s.hueSixths = static_cast<float>(6 * (turns - std::floor(turns)));
    s.turnHue = s.absolute || s.hueSixths != 0;
    s.saturation = std::max(0.0f, (255.0f + static_cast<float>(saturation)) / 255.0f);
    const bool changeColour = s.turnHue || s.saturation != 1.0f;
    const int b = std::clamp(brightness, -255, 255);
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        table[v] = static_cast<uint8_t>(b < 0 ? (v * (255 + b) + 127) / 255 : v + ((255 - v) * b + 127) / 255);
    }
    auto surface = gfx::ImageSurface(image);
    if (!surface) return false;
    for (int y = 0; y < surface->height; ++y) HsbRow(surface->Row(y), surface->width, s, changeColour, table);
    return true;
}

bool FilterGaussBlur(int image, int pixelWidth, int strength) {
    auto surface = gfx::ImageSurface(image);
    if (!surface) return false;
    const int maxRadius = std::clamp(pixelWidth / 2, 0, 32);
    if (strength <= 0 || maxRadius == 0) return true;
    int radii[3];
    BoxRadii(strength / 100.0, maxRadius, radii);
    const int width = surface->width, height = surface->height;
    // Work buffers kept between calls: a screen filter blurs every frame, and fresh buffers of this
    // size would cost more in page faults than the blur itself.
    static std::vector<uint32_t> a, b, sum;
    a.resize(static_cast<size_t>(width) * height);
    b.resize(a.size());
    for (int y = 0; y < height; ++y) std::copy_n(surface->Row(y), width, a.data() + static_cast<size_t>(y) * width);
    ThreeBoxesDown(a, b, width, height, radii, sum);
    Transpose(b.data(), a.data(), width, height);
    ThreeBoxesDown(a, b, height, width, radii, sum);
    Transpose(b.data(), a.data(), height, width);
    for (int y = 0; y < height; ++y) std::copy_n(a.data() + static_cast<size_t>(y) * width, width, surface->Row(y));
    return true;
}

bool FilterInvert(int image) {
    return ForEachPixel(image, [](uint32_t p) {
        const uint32_t a = p >> 24;
        return (a << 24) | ((a * 0x010101u) - (p & 0x00FFFFFFu));
    });
}

bool FilterLevels(int image, int inMin, int inMax, int gamma100, int outMin, int outMax) {
    inMin = std::clamp(inMin, 0, 255);
    inMax = std::clamp(inMax, 0, 255);
    outMin = std::clamp(outMin, 0, 255);
    outMax = std::clamp(outMax, 0, 255);
    const double exponent = gamma100 > 0 ? 100.0 / gamma100 : 1.0;
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        double t;
        if (inMax > inMin)
            t = std::clamp((v - inMin) / double(inMax - inMin), 0.0, 1.0);
        else
            t = v >= inMax ? 1.0 : 0.0;
        t = std::pow(t, exponent);
        table[v] = static_cast<uint8_t>(std::clamp(std::lround(outMin + t * (outMax - outMin)), 0L, 255L));
    }
    return ForEachPixel(image, [&](uint32_t p) { return ApplyTable(p, table); });
}

}  // namespace platform
