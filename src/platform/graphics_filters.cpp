// Image filters of graphics.h, applied in place to an image's pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/graphics_internal.h"
#include "platform/vector_path.h"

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

// HSB filtering runs over chunks of a row in three branch-free loops that the compiler vectorises:
// the pixels are unpremultiplied into straight colours as floats 0..1, the colours are adjusted,
// and they are rounded back to bytes, brightened and premultiplied again. A full screen is
// filtered every frame while a screen filter is on.
constexpr int kHsbChunk = 256;

struct HsbChunk {
    float r[kHsbChunk], g[kHsbChunk], b[kHsbChunk];
};

// The brightness change of a byte v, (v * scale + add) / 255: darkening scales toward 0, lightening
// moves toward 255 by the same share of what is left (v + ((255 - v) b + 127) / 255).
struct Brightness {
    uint32_t scale = 255, add = 127;
};

Brightness MakeBrightness(int b) {
    return {static_cast<uint32_t>(255 - std::abs(b)), static_cast<uint32_t>(127 + 255 * std::max(b, 0))};
}

// t / 255 for t <= 65152 (the largest a brightness change makes), as a multiply and a shift that
// vectorise; exact over that range.
constexpr uint32_t Div255(uint32_t t) {
    return (t * 32897u) >> 23;
}

constexpr bool Div255IsExact() {
    for (uint32_t t = 0; t <= 65152; ++t)
        if (Div255(t) != t / 255) return false;
    return true;
}
static_assert(Div255IsExact());

// The loops below are written to vectorise: every value is computed before it is chosen, and
// they are compiled without trapping floating-point math (we never read the floating-point
// exception flags; the values computed are the same), so that the compiler may compute both sides
// of a choice; and without fused multiply-adds, which would round differently where a build has
// them. Min and Max are our own because the standard ones would not be inlined under the changed
// options.
#pragma GCC push_options
#pragma GCC optimize("no-trapping-math", "fp-contract=off")

constexpr float MaxF(float a, float b) {
    return a < b ? b : a;
}
constexpr float MinF(float a, float b) {
    return b < a ? b : a;
}

// A byte as a float 0..1: v / 255 as the division rounds it, without dividing. 257 / 2^16 is 1 / 255
// to 16 bits and its product with a byte is exact; the rest of 1 / 255 comes with the one rounding.
constexpr float ByteToUnit(uint32_t v) {
    constexpr float high = 257.0f / 65536.0f;
    constexpr float low = static_cast<float>(1.0 / 255.0 - 257.0 / 65536.0);
    const float f = static_cast<float>(v);
    return f * high + f * low;
}

constexpr bool ByteToUnitIsExact() {
    for (uint32_t v = 0; v < 256; ++v)
        if (ByteToUnit(v) != static_cast<float>(v) / 255.0f) return false;
    return true;
}

// A channel c of a pixel of alpha a (1..255) unpremultiplied: min(255, (c * 255 + a / 2) / a). The
// quotient is taken as a float product with 1 / a, half a unit above the dividend: the quotient of
// c * 255 + a / 2 + 1/2 lies at least 1 / (2a) from a whole number, far more than the product's
// rounding errors below 256, so its whole part is the integer quotient.
constexpr uint32_t Unpremultiply(uint32_t c, uint32_t a, float reciprocal) {
    const float quotient = static_cast<float>(c * 255 + a / 2) + 0.5f;
    return static_cast<uint32_t>(MinF(quotient * reciprocal, 255.0f));
}

constexpr bool UnpremultiplyIsExact() {
    for (uint32_t a = 1; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c)
            if (Unpremultiply(c, a, 1.0f / static_cast<float>(a)) != std::min<uint32_t>(255, (c * 255 + a / 2) / a))
                return false;
    return true;
}

// Hue and saturation of the HSL model, worked in chroma terms: a colour is its lightness L, its
// chroma C = max - min, and its hue as a position 0..6 around the six sectors between the primary
// and secondary colours. Scaling the saturation scales C, up to the largest chroma that lightness
// allows (min(2L, 2 - 2L)); turning the hue moves the position (or sets it, with an absolute
// hue). Both keep L. Grey has no hue and no saturation to scale, and stays as it is.
//
// An absolute hue is the same for every pixel, and so is its sector: it comes as Sector (0..5), so
// that the choice of channels below is made when compiling; -1 with a relative hue.
template <bool TurnHue, bool Absolute, int Sector>
[[gnu::always_inline]] inline void AdjustChunk(HsbChunk& c, int n, const HsbSettings& s) {
    float* __restrict r = c.r;
    float* __restrict g = c.g;
    float* __restrict b = c.b;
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
            float sector, step;
            if constexpr (Absolute) {
                // As below: the hue lies in 0..6 here, and 6 is a whole turn.
                const float hue = shift >= 6 ? shift - 6 : shift;
                sector = static_cast<float>(Sector);
                step = hue - sector;
            } else {
                // The hue within the sector of the largest channel (red before green before blue).
                const bool redHigh = high == R, greenHigh = !redHigh && high == G;
                const float safeChroma = chroma > 0 ? chroma : 1.0f;
                const float across = redHigh ? G - B : (greenHigh ? B - R : R - G);
                const float start = redHigh ? (G < B ? 6.0f : 0.0f) : (greenHigh ? 2.0f : 4.0f);
                const float hue12 = (across / safeChroma + start) + shift;
                // The hue lies in 0..12 here, so one turn at most comes off (as hue - 6 floor(hue / 6)).
                const float wrapped = hue12 - 6;
                const float hue = hue12 >= 6 ? wrapped : hue12;
                const int wholeSector = static_cast<int>(hue);
                sector = static_cast<float>(wholeSector < 5 ? wholeSector : 5);
                step = hue - sector;
            }
            const float bottom = (lightness2 - newChroma) / 2, top = bottom + newChroma;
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
}

// Filters n (up to a chunk of) pixels in place. Opaque: every pixel has alpha 255, so that there is
// nothing to unpremultiply or premultiply.
template <bool Opaque, bool ChangeColour, bool TurnHue, bool Absolute, int Sector>
[[gnu::always_inline]] inline void HsbPixelsBody(uint32_t* pixels, int n, const HsbSettings& s, Brightness brightness) {
    HsbChunk c;
    {
        const uint32_t* __restrict in = pixels;
        float* __restrict r = c.r;
        float* __restrict g = c.g;
        float* __restrict b = c.b;
        for (int i = 0; i < n; ++i) {
            const uint32_t p = in[i], a = p >> 24;
            uint32_t straight[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
            if constexpr (!Opaque) {
                // Transparent pixels keep their value, whatever is computed for them here.
                const float reciprocal = 1.0f / static_cast<float>(a == 0 ? 1 : a);
                for (uint32_t& v : straight) v = Unpremultiply(v, a, reciprocal);
            }
            r[i] = ByteToUnit(straight[0]);
            g[i] = ByteToUnit(straight[1]);
            b[i] = ByteToUnit(straight[2]);
        }
    }
    if constexpr (ChangeColour) AdjustChunk<TurnHue, Absolute, Sector>(c, n, s);
    // Back to bytes, rounded, brightened and premultiplied.
    const auto toByte = [](float v) { return static_cast<uint32_t>(MinF(MaxF(v * 255 + 0.5f, 0.0f), 255.0f)); };
    const uint32_t scale = brightness.scale, add = brightness.add;
    const auto finish = [&](float v, uint32_t a) {
        const uint32_t bright = Div255(toByte(v) * scale + add);
        return Opaque ? bright : blend::Mul255(bright, a);
    };
    uint32_t* __restrict out = pixels;
    for (int i = 0; i < n; ++i) {
        const uint32_t p = out[i], a = p >> 24;
        const uint32_t filtered = (a << 24) | (finish(c.r[i], a) << 16) | (finish(c.g[i], a) << 8) | finish(c.b[i], a);
        out[i] = a == 0 ? p : filtered;
    }
}

template <bool Opaque, bool ChangeColour, bool TurnHue, bool Absolute, int Sector>
void HsbPixelsBase(uint32_t* pixels, int n, const HsbSettings& s, Brightness brightness) {
    HsbPixelsBody<Opaque, ChangeColour, TurnHue, Absolute, Sector>(pixels, n, s, brightness);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool Opaque, bool ChangeColour, bool TurnHue, bool Absolute, int Sector>
[[gnu::target("avx2")]] void HsbPixelsAvx2(uint32_t* pixels, int n, const HsbSettings& s, Brightness brightness) {
    HsbPixelsBody<Opaque, ChangeColour, TurnHue, Absolute, Sector>(pixels, n, s, brightness);
}

#define GAME_AVX512 [[gnu::target("avx512f,avx512bw,avx512dq,avx512vl")]]
// GCC's header leaves the pass-through operand of the unmasked forms undefined, and warns of it
// once they are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Opaque pixels with AVX-512, sixteen at a time: the operations of HsbPixelsBody and AdjustColour
// written out one for one, in the same order and precision, so that every result is the same bit
// for bit (MaxF(a, b) is max(b, a) of the instruction, which returns its second operand on a tie,
// as MaxF returns a; MinF likewise; halving is exact, as a product or a quotient). The compiler
// finds these for itself, but chooses among the six sectors through mask registers moved to and
// from general registers, at twice the cost.
struct HsbVectors {
    __m512 saturation, shift, step;
    __m512i scale, add;
};

// ByteToUnit of the byte at `shift` in each lane.
GAME_AVX512 inline __m512 HsbUnit(__m512i p, int shift) {
    const __m512 f =
        _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srl_epi32(p, _mm_cvtsi32_si128(shift)), _mm512_set1_epi32(0xFF)));
    return _mm512_add_ps(_mm512_mul_ps(f, _mm512_set1_ps(257.0f / 65536.0f)),
                         _mm512_mul_ps(f, _mm512_set1_ps(static_cast<float>(1.0 / 255.0 - 257.0 / 65536.0))));
}

// A channel 0..1 back to a byte, rounded and brightened.
template <bool Brighten>
GAME_AVX512 inline __m512i HsbByte(__m512 c, const HsbVectors& v) {
    const __m512 t = _mm512_add_ps(_mm512_mul_ps(c, _mm512_set1_ps(255.0f)), _mm512_set1_ps(0.5f));
    const __m512i byte =
        _mm512_cvttps_epi32(_mm512_min_ps(_mm512_set1_ps(255.0f), _mm512_max_ps(_mm512_setzero_ps(), t)));
    if constexpr (Brighten) {
        const __m512i scaled = _mm512_add_epi32(_mm512_mullo_epi32(byte, v.scale), v.add);
        return _mm512_srli_epi32(_mm512_mullo_epi32(scaled, _mm512_set1_epi32(32897)), 23);
    } else {
        return byte;
    }
}

template <bool TurnHue, bool Absolute, int Sector>
GAME_AVX512 inline void HsbAdjust16(__m512& r, __m512& g, __m512& b, const HsbVectors& v) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f), half = _mm512_set1_ps(0.5f);
    const __m512 high = _mm512_max_ps(b, _mm512_max_ps(g, r)), low = _mm512_min_ps(b, _mm512_min_ps(g, r));
    const __m512 chroma = _mm512_sub_ps(high, low), lightness2 = _mm512_add_ps(high, low);
    const __m512 widest = _mm512_min_ps(_mm512_sub_ps(_mm512_set1_ps(2.0f), lightness2), lightness2);
    const __m512 newChroma = _mm512_min_ps(widest, _mm512_mul_ps(chroma, v.saturation));
    const __mmask16 coloured = _mm512_cmp_ps_mask(chroma, zero, _CMP_GT_OQ);
    // Greys keep their colour; sixteen of them (black borders, dark screens) skip the rest.
    if (coloured == 0) return;
    const __m512 safeChroma = _mm512_mask_mov_ps(one, coloured, chroma);
    __m512 newR, newG, newB;
    if constexpr (!TurnHue) {
        const __m512 middle = _mm512_mul_ps(lightness2, half), factor = _mm512_div_ps(newChroma, safeChroma);
        newR = _mm512_add_ps(middle, _mm512_mul_ps(_mm512_sub_ps(r, middle), factor));
        newG = _mm512_add_ps(middle, _mm512_mul_ps(_mm512_sub_ps(g, middle), factor));
        newB = _mm512_add_ps(middle, _mm512_mul_ps(_mm512_sub_ps(b, middle), factor));
    } else {
        __m512 step;
        __m512i sector;
        if constexpr (Absolute) {
            step = v.step;
            sector = _mm512_set1_epi32(Sector);
        } else {
            const __mmask16 redHigh = _mm512_cmp_ps_mask(high, r, _CMP_EQ_OQ);
            const __mmask16 greenHigh = _mm512_cmp_ps_mask(high, g, _CMP_EQ_OQ);
            __m512 across = _mm512_sub_ps(r, g), start = _mm512_set1_ps(4.0f);
            across = _mm512_mask_sub_ps(across, greenHigh, b, r);
            start = _mm512_mask_mov_ps(start, greenHigh, _mm512_set1_ps(2.0f));
            across = _mm512_mask_sub_ps(across, redHigh, g, b);
            const __m512 redStart =
                _mm512_mask_mov_ps(zero, _mm512_cmp_ps_mask(g, b, _CMP_LT_OQ), _mm512_set1_ps(6.0f));
            start = _mm512_mask_mov_ps(start, redHigh, redStart);
            const __m512 hue12 = _mm512_add_ps(_mm512_add_ps(_mm512_div_ps(across, safeChroma), start), v.shift);
            const __m512 six = _mm512_set1_ps(6.0f);
            const __m512 hue = _mm512_mask_sub_ps(hue12, _mm512_cmp_ps_mask(hue12, six, _CMP_GE_OQ), hue12, six);
            sector = _mm512_min_epi32(_mm512_cvttps_epi32(hue), _mm512_set1_epi32(5));
            step = _mm512_sub_ps(hue, _mm512_cvtepi32_ps(sector));
        }
        const __m512 bottom = _mm512_mul_ps(_mm512_sub_ps(lightness2, newChroma), half);
        const __m512 top = _mm512_add_ps(bottom, newChroma);
        const __m512 moved = _mm512_mul_ps(newChroma, step);
        const __m512 rising = _mm512_add_ps(bottom, moved), falling = _mm512_sub_ps(top, moved);
        __mmask16 in[6];
        for (int k = 0; k < 6; ++k) in[k] = _mm512_cmpeq_epi32_mask(sector, _mm512_set1_epi32(k));
        const __mmask16 s0 = in[0], s1 = in[1], s2 = in[2], s3 = in[3], s4 = in[4], s5 = in[5];
        newR = _mm512_mask_mov_ps(_mm512_mask_mov_ps(_mm512_mask_mov_ps(bottom, s4, rising), s1, falling),
                                  static_cast<__mmask16>(s0 | s5), top);
        newG = _mm512_mask_mov_ps(_mm512_mask_mov_ps(_mm512_mask_mov_ps(bottom, s0, rising), s3, falling),
                                  static_cast<__mmask16>(s1 | s2), top);
        newB = _mm512_mask_mov_ps(_mm512_mask_mov_ps(_mm512_mask_mov_ps(bottom, s2, rising), s5, falling),
                                  static_cast<__mmask16>(s3 | s4), top);
    }
    r = _mm512_mask_mov_ps(r, coloured, newR);
    g = _mm512_mask_mov_ps(g, coloured, newG);
    b = _mm512_mask_mov_ps(b, coloured, newB);
}

template <bool ChangeColour, bool TurnHue, bool Absolute, int Sector, bool Brighten>
GAME_AVX512 inline __m512i HsbOpaque16(__m512i p, const HsbVectors& v) {
    __m512 r = HsbUnit(p, 16), g = HsbUnit(p, 8), b = HsbUnit(p, 0);
    if constexpr (ChangeColour) HsbAdjust16<TurnHue, Absolute, Sector>(r, g, b, v);
    const __m512i rgb = _mm512_or_si512(
        _mm512_or_si512(_mm512_slli_epi32(HsbByte<Brighten>(r, v), 16), _mm512_slli_epi32(HsbByte<Brighten>(g, v), 8)),
        HsbByte<Brighten>(b, v));
    return _mm512_or_si512(_mm512_and_si512(p, _mm512_set1_epi32(static_cast<int>(0xFF000000u))), rgb);
}

// Pixels with transparency with AVX-512, through the three loops in chunks (out of line, so that
// the opaque loop below keeps its values in registers).
template <bool ChangeColour, bool TurnHue, bool Absolute, int Sector>
GAME_AVX512 [[gnu::noinline]] void HsbTransparentAvx512(uint32_t* pixels, int n, const HsbSettings& s,
                                                        Brightness brightness) {
    for (int from = 0; from < n; from += kHsbChunk)
        HsbPixelsBody<false, ChangeColour, TurnHue, Absolute, Sector>(pixels + from, std::min(kHsbChunk, n - from), s,
                                                                      brightness);
}

// A row with AVX-512: sixteen pixels at a time where all sixteen are opaque; blocks with
// transparency are gathered into runs for HsbTransparentAvx512 (which gives opaque pixels the same
// results, only slower).
template <bool ChangeColour, bool TurnHue, bool Absolute, int Sector, bool Brighten>
GAME_AVX512 void HsbRowAvx512As(uint32_t* row, int width, const HsbSettings& s, Brightness brightness) {
    HsbVectors v;
    v.saturation = _mm512_set1_ps(s.saturation);
    v.shift = _mm512_set1_ps(s.hueSixths);
    // An absolute hue's step within its sector, as AdjustColour computes it.
    const float hue = s.hueSixths >= 6 ? s.hueSixths - 6 : s.hueSixths;
    v.step = _mm512_set1_ps(hue - static_cast<float>(Sector));
    v.scale = _mm512_set1_epi32(static_cast<int>(brightness.scale));
    v.add = _mm512_set1_epi32(static_cast<int>(brightness.add));
    const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    int transparentFrom = -1;
    for (int i = 0; i < width; i += 16) {
        const __mmask16 lanes = width - i >= 16 ? 0xFFFF : static_cast<__mmask16>((1u << (width - i)) - 1);
        const __m512i p = _mm512_maskz_loadu_epi32(lanes, row + i);
        const __mmask16 solid = _mm512_mask_cmpeq_epi32_mask(lanes, _mm512_and_si512(p, opaque), opaque);
        if (solid == lanes) {
            if (transparentFrom >= 0) {
                HsbTransparentAvx512<ChangeColour, TurnHue, Absolute, Sector>(row + transparentFrom,
                                                                              i - transparentFrom, s, brightness);
                transparentFrom = -1;
            }
            _mm512_mask_storeu_epi32(row + i, lanes,
                                     HsbOpaque16<ChangeColour, TurnHue, Absolute, Sector, Brighten>(p, v));
        } else if (transparentFrom < 0) {
            transparentFrom = i;
        }
    }
    if (transparentFrom >= 0)
        HsbTransparentAvx512<ChangeColour, TurnHue, Absolute, Sector>(row + transparentFrom, width - transparentFrom, s,
                                                                      brightness);
}

template <bool ChangeColour, bool TurnHue, bool Absolute, int Sector>
void HsbRowAvx512(uint32_t* row, int width, const HsbSettings& s, Brightness brightness) {
    // No change of brightness leaves every byte as it is: (255 v + 127) / 255 = v.
    if (brightness.scale == 255 && brightness.add == 127)
        return HsbRowAvx512As<ChangeColour, TurnHue, Absolute, Sector, false>(row, width, s, brightness);
    HsbRowAvx512As<ChangeColour, TurnHue, Absolute, Sector, true>(row, width, s, brightness);
}

#pragma GCC diagnostic pop
#undef GAME_AVX512
#endif

#pragma GCC pop_options

static_assert(UnpremultiplyIsExact());
static_assert(ByteToUnitIsExact());

template <bool Opaque, bool ChangeColour, bool TurnHue, bool Absolute, int Sector>
void HsbPixels(uint32_t* pixels, int n, const HsbSettings& s, Brightness brightness, VectorPath path) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (path >= VectorPath::Avx2) {
        NoteVectorPath(VectorLoop::Hsb, VectorPath::Avx2);
        return HsbPixelsAvx2<Opaque, ChangeColour, TurnHue, Absolute, Sector>(pixels, n, s, brightness);
    }
#endif
    NoteVectorPath(VectorLoop::Hsb, VectorPath::Plain);
    HsbPixelsBase<Opaque, ChangeColour, TurnHue, Absolute, Sector>(pixels, n, s, brightness);
}

template <bool ChangeColour, bool TurnHue, bool Absolute, int Sector = -1>
void HsbRowAs(uint32_t* row, int width, const HsbSettings& s, Brightness brightness, VectorPath path) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (path == VectorPath::Avx512) {
        NoteVectorPath(VectorLoop::Hsb, VectorPath::Avx512);
        return HsbRowAvx512<ChangeColour, TurnHue, Absolute, Sector>(row, width, s, brightness);
    }
#endif
    for (int done = 0; done < width; done += kHsbChunk) {
        uint32_t* pixels = row + done;
        const int n = std::min(kHsbChunk, width - done);
        uint32_t all = 0xFFFFFFFFu;
        for (int i = 0; i < n; ++i) all &= pixels[i];
        if (all >> 24 == 0xFF)
            HsbPixels<true, ChangeColour, TurnHue, Absolute, Sector>(pixels, n, s, brightness, path);
        else
            HsbPixels<false, ChangeColour, TurnHue, Absolute, Sector>(pixels, n, s, brightness, path);
    }
}

void HsbRow(uint32_t* row, int width, const HsbSettings& s, bool changeColour, Brightness brightness, VectorPath path) {
    if (!changeColour) return HsbRowAs<false, false, false>(row, width, s, brightness, path);
    if (!s.turnHue) return HsbRowAs<true, false, false>(row, width, s, brightness, path);
    if (!s.absolute) return HsbRowAs<true, true, false>(row, width, s, brightness, path);
    // The sector of an absolute hue, as AdjustChunk finds it.
    const float hue = s.hueSixths >= 6 ? s.hueSixths - 6 : s.hueSixths;
    switch (std::min(static_cast<int>(hue), 5)) {
        case 0:
            return HsbRowAs<true, true, true, 0>(row, width, s, brightness, path);
        case 1:
            return HsbRowAs<true, true, true, 1>(row, width, s, brightness, path);
        case 2:
            return HsbRowAs<true, true, true, 2>(row, width, s, brightness, path);
        case 3:
            return HsbRowAs<true, true, true, 3>(row, width, s, brightness, path);
        case 4:
            return HsbRowAs<true, true, true, 4>(row, width, s, brightness, path);
        default:
            return HsbRowAs<true, true, true, 5>(row, width, s, brightness, path);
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

// The largest radius of a box: a blur spreads no further than 32 pixels.
constexpr int kMaxBoxRadius = 32;

// The mean of a box of 2 radius + 1 bytes from their sum, rounded: ((sum + radius) m >> 16) >> s
// with 2^s < 2 radius + 1 < 2^(s + 1) and m = 2^(16 + s) / (2 radius + 1) rounded up, which needs
// only 16-bit lanes (the sum is at most 255 * 65). The checks below show it is exact for every
// sum and radius.
struct BoxMean {
    uint32_t radius, magic, shift;
    constexpr explicit BoxMean(int r) : radius(static_cast<uint32_t>(r)), magic(0), shift(0) {
        const uint32_t divisor = 2 * radius + 1;
        while ((2u << shift) <= divisor) ++shift;
        magic = ((1u << (16 + shift)) + divisor - 1) / divisor;
    }
    constexpr uint32_t operator()(uint32_t sum) const { return (((sum + radius) * magic) >> 16) >> shift; }
};

constexpr bool BoxMeansAreExact() {
    for (int r = 1; r <= kMaxBoxRadius; ++r) {
        const BoxMean mean(r);
        const uint32_t divisor = 2 * mean.radius + 1;
        if (mean.magic >= 1u << 16) return false;
        // The rounding of sum / divisor as 32-bit lanes would take it: sum * 2^24 / divisor, rounded.
        const uint32_t scale = ((1u << 24) + mean.radius) / divisor;
        for (uint32_t sum = 0; sum <= 255 * divisor; ++sum)
            if (mean(sum) != (sum * scale + (1u << 23)) >> 24) return false;
    }
    return true;
}
static_assert(BoxMeansAreExact());

// One box pass down the columns of a block of bytes `bytes` wide and `rows` tall, its rows
// srcStride and dstStride bytes apart: dst row y is the mean of src rows y - radius .. y + radius,
// edge rows repeated. Written to vectorise across the row in 16-bit lanes; `bytes` is at most
// kStripBytes, radius 1..kMaxBoxRadius.
constexpr int kStripBytes = 256;

[[gnu::always_inline]] inline void BoxDownBody(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                                               int bytes, int rows, int radius) {
    auto row = [&](int y) { return src + static_cast<size_t>(std::clamp(y, 0, rows - 1)) * srcStride; };
    uint16_t sum[kStripBytes] = {};
    for (int k = -radius; k <= radius; ++k) {
        const uint8_t* __restrict r = row(k);
        for (int i = 0; i < bytes; ++i) sum[i] = static_cast<uint16_t>(sum[i] + r[i]);
    }
    const BoxMean mean(radius);
    const uint16_t magic = static_cast<uint16_t>(mean.magic);
    const uint16_t half = static_cast<uint16_t>(mean.radius);
    const int shift = static_cast<int>(mean.shift);
    for (int y = 0; y < rows; ++y) {
        uint8_t* __restrict out = dst + static_cast<size_t>(y) * dstStride;
        const uint8_t* __restrict enter = row(y + radius + 1);
        const uint8_t* __restrict leave = row(y - radius);
        for (int i = 0; i < bytes; ++i) {
            const uint16_t total = sum[i];
            const uint16_t rounded = static_cast<uint16_t>(total + half);
            const uint16_t high = static_cast<uint16_t>((static_cast<uint32_t>(rounded) * magic) >> 16);
            out[i] = static_cast<uint8_t>(high >> shift);
            sum[i] = static_cast<uint16_t>(total + enter[i] - leave[i]);
        }
    }
}

void BoxDownBase(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int bytes, int rows,
                 int radius) {
    BoxDownBody(src, srcStride, dst, dstStride, bytes, rows, radius);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with AVX2, chosen at run time where the processor has it: sixteen bytes at a time in
// 16-bit lanes, as the compiler does not find the high multiply by itself; the bytes past the
// last sixteen as above.
[[gnu::target("avx2")]] void BoxDownAvx2(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                                         int bytes, int rows, int radius) {
    auto row = [&](int y) { return src + static_cast<size_t>(std::clamp(y, 0, rows - 1)) * srcStride; };
    const int wide = bytes / 16 * 16;
    __m256i sums[kStripBytes / 16];
    uint16_t tail[16] = {};
    for (int i = 0; i < wide; i += 16) sums[i / 16] = _mm256_setzero_si256();
    for (int k = -radius; k <= radius; ++k) {
        const uint8_t* r = row(k);
        for (int i = 0; i < wide; i += 16) {
            const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i)));
            sums[i / 16] = _mm256_add_epi16(sums[i / 16], v);
        }
        for (int i = wide; i < bytes; ++i) tail[i - wide] = static_cast<uint16_t>(tail[i - wide] + r[i]);
    }
    const BoxMean mean(radius);
    const __m256i magic = _mm256_set1_epi16(static_cast<int16_t>(mean.magic));
    const __m256i half = _mm256_set1_epi16(static_cast<int16_t>(mean.radius));
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(mean.shift));
    for (int y = 0; y < rows; ++y) {
        uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
        const uint8_t* enter = row(y + radius + 1);
        const uint8_t* leave = row(y - radius);
        for (int i = 0; i < wide; i += 16) {
            const __m256i total = sums[i / 16];
            const __m256i m = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(total, half), magic), shift);
            const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
            const __m256i in = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(enter + i)));
            const __m256i off = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(leave + i)));
            sums[i / 16] = _mm256_sub_epi16(_mm256_add_epi16(total, in), off);
        }
        for (int i = wide; i < bytes; ++i) {
            const uint32_t total = tail[i - wide];
            out[i] = static_cast<uint8_t>(mean(total));
            tail[i - wide] = static_cast<uint16_t>(total + enter[i] - leave[i]);
        }
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The same with AVX-512, 64 bytes at a time as two vectors of 16-bit lanes: the unpack
// instructions part each 128-bit lane's low and high eight bytes, and the pack instruction joins
// them again in their order (whole steps cost less than widening and narrowing across lanes). The
// bytes past the last whole step go through masked loads and stores, their missing lanes as zeros.
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl")]] void BoxDownAvx512(const uint8_t* src, size_t srcStride,
                                                                         uint8_t* dst, size_t dstStride, int bytes,
                                                                         int rows, int radius) {
    auto row = [&](int y) { return src + static_cast<size_t>(std::clamp(y, 0, rows - 1)) * srcStride; };
    const int steps = (bytes + 63) / 64;
    const __mmask64 last = bytes % 64 == 0 ? ~__mmask64{0} : (__mmask64{1} << (bytes % 64)) - 1;
    __mmask64 masks[kStripBytes / 64];
    __m512i low[kStripBytes / 64], high[kStripBytes / 64];
    const __m512i zero = _mm512_setzero_si512();
    for (int k = 0; k < steps; ++k) {
        masks[k] = k + 1 < steps ? ~__mmask64{0} : last;
        low[k] = high[k] = zero;
    }
    for (int j = -radius; j <= radius; ++j) {
        const uint8_t* r = row(j);
        for (int k = 0; k < steps; ++k) {
            const __m512i v = _mm512_maskz_loadu_epi8(masks[k], r + 64 * k);
            low[k] = _mm512_add_epi16(low[k], _mm512_unpacklo_epi8(v, zero));
            high[k] = _mm512_add_epi16(high[k], _mm512_unpackhi_epi8(v, zero));
        }
    }
    const BoxMean mean(radius);
    const __m512i magic = _mm512_set1_epi16(static_cast<int16_t>(mean.magic));
    const __m512i half = _mm512_set1_epi16(static_cast<int16_t>(mean.radius));
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(mean.shift));
    for (int y = 0; y < rows; ++y) {
        uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
        const uint8_t* enter = row(y + radius + 1);
        const uint8_t* leave = row(y - radius);
        for (int k = 0; k < steps; ++k) {
            const __m512i meanLow = _mm512_srl_epi16(_mm512_mulhi_epu16(_mm512_add_epi16(low[k], half), magic), shift);
            const __m512i meanHigh =
                _mm512_srl_epi16(_mm512_mulhi_epu16(_mm512_add_epi16(high[k], half), magic), shift);
            _mm512_mask_storeu_epi8(out + 64 * k, masks[k], _mm512_packus_epi16(meanLow, meanHigh));
            const __m512i in = _mm512_maskz_loadu_epi8(masks[k], enter + 64 * k);
            const __m512i off = _mm512_maskz_loadu_epi8(masks[k], leave + 64 * k);
            low[k] = _mm512_sub_epi16(_mm512_add_epi16(low[k], _mm512_unpacklo_epi8(in, zero)),
                                      _mm512_unpacklo_epi8(off, zero));
            high[k] = _mm512_sub_epi16(_mm512_add_epi16(high[k], _mm512_unpackhi_epi8(in, zero)),
                                       _mm512_unpackhi_epi8(off, zero));
        }
    }
}
#endif

void BoxDown(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int bytes, int rows, int radius,
             VectorPath path) {
    if (radius <= 0) {
        for (int y = 0; y < rows; ++y)
            std::memcpy(dst + static_cast<size_t>(y) * dstStride, src + static_cast<size_t>(y) * srcStride,
                        static_cast<size_t>(bytes));
        return;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    if (path == VectorPath::Avx512) {
        NoteVectorPath(VectorLoop::BlurBoxes, VectorPath::Avx512);
        return BoxDownAvx512(src, srcStride, dst, dstStride, bytes, rows, radius);
    }
    if (path == VectorPath::Avx2) {
        NoteVectorPath(VectorLoop::BlurBoxes, VectorPath::Avx2);
        return BoxDownAvx2(src, srcStride, dst, dstStride, bytes, rows, radius);
    }
#endif
    NoteVectorPath(VectorLoop::BlurBoxes, VectorPath::Plain);
    BoxDownBase(src, srcStride, dst, dstStride, bytes, rows, radius);
}

// The three boxes down the columns of a block rowBytes wide, from src to dst (rows srcStride and
// dstStride bytes apart). The block is worked in strips of up to kStripBytes, each through all three
// boxes in turn, so that a strip stays in the cache between them; `work` holds two strips.
void ThreeBoxesDown(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int rowBytes, int rows,
                    const int radii[3], std::vector<uint8_t>& work, VectorPath path) {
    const int stripBytes = std::min(kStripBytes, rowBytes);
    const size_t stripSize = static_cast<size_t>(rows) * static_cast<size_t>(stripBytes);
    work.resize(2 * stripSize);
    uint8_t* first = work.data();
    uint8_t* second = first + stripSize;
    const size_t stripStride = static_cast<size_t>(stripBytes);
    for (int x = 0; x < rowBytes; x += stripBytes) {
        const int bytes = std::min(stripBytes, rowBytes - x);
        BoxDown(src + x, srcStride, first, stripStride, bytes, rows, radii[0], path);
        BoxDown(first, stripStride, second, stripStride, bytes, rows, radii[1], path);
        BoxDown(second, stripStride, dst + x, dstStride, bytes, rows, radii[2], path);
    }
}

// dst := the transpose of src, rows srcStride and dstStride pixels apart (dst pixel (y, x) is src
// pixel (x, y)), over the columns x0..x1 and rows y0..y1 of src (ends excluded), in cache-sized tiles.
void TransposeRect(const uint32_t* src, size_t srcStride, uint32_t* dst, size_t dstStride, int x0, int x1, int y0,
                   int y1) {
    constexpr int kTile = 16;
    for (int ty = y0; ty < y1; ty += kTile)
        for (int tx = x0; tx < x1; tx += kTile)
            for (int y = ty; y < std::min(ty + kTile, y1); ++y)
                for (int x = tx; x < std::min(tx + kTile, x1); ++x)
                    dst[static_cast<size_t>(x) * dstStride + y] = src[static_cast<size_t>(y) * srcStride + x];
}

#if defined(__x86_64__) && defined(__GNUC__)
// The transpose of src (width x height) in blocks of 8 x 8 pixels turned in registers; the edges
// that are not whole blocks as above.
[[gnu::target("avx2")]] void TransposeAvx2(const uint32_t* src, size_t srcStride, uint32_t* dst, size_t dstStride,
                                           int width, int height) {
    const int wide = width / 8 * 8, tall = height / 8 * 8;
    for (int y0 = 0; y0 < tall; y0 += 8)
        for (int x0 = 0; x0 < wide; x0 += 8) {
            __m256 r[8], t[8], s[8];
            for (size_t i = 0; i < 8; ++i)
                r[i] = _mm256_castsi256_ps(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + (y0 + i) * srcStride + x0)));
            for (size_t i = 0; i < 8; i += 2) {
                t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
                t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
            }
            for (size_t i = 0; i < 8; i += 4) {
                s[i] = _mm256_shuffle_ps(t[i], t[i + 2], 0x44);
                s[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], 0xEE);
                s[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0x44);
                s[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
            }
            for (size_t i = 0; i < 4; ++i) {
                const __m256 low = _mm256_permute2f128_ps(s[i], s[i + 4], 0x20);
                const __m256 high = _mm256_permute2f128_ps(s[i], s[i + 4], 0x31);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + (x0 + i) * dstStride + y0),
                                    _mm256_castps_si256(low));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + (x0 + i + 4) * dstStride + y0),
                                    _mm256_castps_si256(high));
            }
        }
    // The columns right of the blocks, and the rows below them.
    TransposeRect(src, srcStride, dst, dstStride, wide, width, 0, height);
    TransposeRect(src, srcStride, dst, dstStride, 0, wide, tall, height);
}
#endif

void Transpose(const uint32_t* src, size_t srcStride, uint32_t* dst, size_t dstStride, int width, int height,
               VectorPath path) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (path >= VectorPath::Avx2) {
        NoteVectorPath(VectorLoop::Transpose, VectorPath::Avx2);
        return TransposeAvx2(src, srcStride, dst, dstStride, width, height);
    }
#endif
    NoteVectorPath(VectorLoop::Transpose, VectorPath::Plain);
    TransposeRect(src, srcStride, dst, dstStride, 0, width, 0, height);
}

// The three boxes along the rows of a width x height block of pixels, from src to dst (rows
// srcStride and dstStride pixels apart): bands of a few rows are turned so that their rows run down
// the columns of `turned`, boxed down there and turned back, all within the cache.
void ThreeBoxesAcross(const uint32_t* src, size_t srcStride, uint32_t* dst, size_t dstStride, int width, int height,
                      const int radii[3], std::vector<uint32_t>& turned, std::vector<uint8_t>& work, VectorPath path) {
    constexpr int kBandRows = 32;
    const size_t bandSize = static_cast<size_t>(width) * kBandRows;
    turned.resize(2 * bandSize);
    uint32_t* in = turned.data();
    uint32_t* out = in + bandSize;
    for (int y = 0; y < height; y += kBandRows) {
        const int rows = std::min(kBandRows, height - y);
        Transpose(src + static_cast<size_t>(y) * srcStride, srcStride, in, kBandRows, width, rows, path);
        ThreeBoxesDown(reinterpret_cast<const uint8_t*>(in), kBandRows * 4, reinterpret_cast<uint8_t*>(out),
                       kBandRows * 4, rows * 4, width, radii, work, path);
        Transpose(out, kBandRows, dst + static_cast<size_t>(y) * dstStride, dstStride, rows, width, path);
    }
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
    const Brightness b = MakeBrightness(std::clamp(brightness, -255, 255));
    auto surface = gfx::ImageSurface(image);
    if (!surface) return false;
    const VectorPath path = AllowedVectorPath();
    for (int y = 0; y < surface->height; ++y) HsbRow(surface->Row(y), surface->width, s, changeColour, b, path);
    return true;
}

bool FilterGaussBlur(int image, int pixelWidth, int strength) {
    auto surface = gfx::ImageSurface(image);
    if (!surface) return false;
    const int maxRadius = std::clamp(pixelWidth / 2, 0, kMaxBoxRadius);
    if (strength <= 0 || maxRadius == 0) return true;
    int radii[3];
    BoxRadii(strength / 100.0, maxRadius, radii);
    // Boxes of radius 0 change nothing (as a change of blur just begun may ask).
    if (radii[0] == 0 && radii[1] == 0 && radii[2] == 0) return true;
    const int width = surface->width, height = surface->height;
    const size_t stride = static_cast<size_t>(surface->stride);
    // Work buffers kept between calls: a screen filter blurs every frame, and fresh buffers of this
    // size would cost more in page faults than the blur itself.
    static std::vector<uint32_t> down, turned;
    static std::vector<uint8_t> strips;
    down.resize(static_cast<size_t>(width) * height);
    const VectorPath path = AllowedVectorPath();
    // Down the columns into `down`, then along its rows back into the image.
    ThreeBoxesDown(reinterpret_cast<const uint8_t*>(surface->pixels), stride * 4,
                   reinterpret_cast<uint8_t*>(down.data()), static_cast<size_t>(width) * 4, width * 4, height, radii,
                   strips, path);
    ThreeBoxesAcross(down.data(), static_cast<size_t>(width), surface->pixels, stride, width, height, radii, turned,
                     strips, path);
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
