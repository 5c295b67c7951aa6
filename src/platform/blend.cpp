#include "platform/blend.h"

#include <algorithm>

#include "platform/vector_path.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace platform::blend {
namespace {

// How the source is scaled before combining: not at all, all channels alike, or per channel.
enum class Scale { Identity, Uniform, PerChannel };
// The combining formulas (see blend.h).
enum class Combine { Over, OverInverted, Add, Subtract, Multiply };

// The source colour inverted within its own alpha: (a, a - r, a - g, a - b). No channel borrows
// because premultiplied colours never exceed their alpha.
inline uint32_t InvertColour(uint32_t p) {
    uint32_t a = p >> 24;
    return (a << 24) | ((a * 0x010101u) - (p & 0x00FFFFFFu));
}

template <Scale S>
inline uint32_t ScaleSource(uint32_t p, const Setup& s) {
    if constexpr (S == Scale::Identity) {
        return p;
    } else if constexpr (S == Scale::Uniform) {
        return Mul4(p, s.mulA);
    } else {
        return (Mul255(p >> 24, s.mulA) << 24) | (Mul255((p >> 16) & 0xFF, s.mulR) << 16) |
               (Mul255((p >> 8) & 0xFF, s.mulG) << 8) | Mul255(p & 0xFF, s.mulB);
    }
}

// min(255, a + b) per channel, two channels per lane.
inline uint32_t AddSaturate(uint32_t d, uint32_t s) {
    uint32_t rb = (d & 0x00FF00FFu) + (s & 0x00FF00FFu);
    rb |= 0x01000100u - ((rb >> 8) & 0x00010001u);
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) + ((s >> 8) & 0x00FF00FFu);
    ag |= 0x01000100u - ((ag >> 8) & 0x00010001u);
    return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

// max(0, d - s) per colour channel, the alpha of d kept.
inline uint32_t SubtractColour(uint32_t d, uint32_t s) {
    uint32_t rb = ((d & 0x00FF00FFu) | 0x01000100u) - (s & 0x00FF00FFu);
    rb &= ((rb >> 8) & 0x00010001u) * 0xFFu;
    uint32_t g = ((d & 0x0000FF00u) | 0x00010000u) - (s & 0x0000FF00u);
    g &= ((g >> 16) & 1u) * 0xFF00u;
    return (d & 0xFF000000u) | (rb & 0x00FF00FFu) | (g & 0x0000FF00u);
}

// d.c * (255 - s.a + s.c) / 255 per colour channel, the alpha of d kept.
inline uint32_t MultiplyColour(uint32_t d, uint32_t s) {
    uint32_t keep = 255 - (s >> 24);
    uint32_t r = Mul255((d >> 16) & 0xFF, keep + ((s >> 16) & 0xFF));
    uint32_t g = Mul255((d >> 8) & 0xFF, keep + ((s >> 8) & 0xFF));
    uint32_t b = Mul255(d & 0xFF, keep + (s & 0xFF));
    return (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

template <Combine C>
inline uint32_t CombinePixel(uint32_t d, uint32_t s) {
    if constexpr (C == Combine::Over || C == Combine::OverInverted) {
        return s + Mul4(d, 255 - (s >> 24));
    } else if constexpr (C == Combine::Add) {
        return AddSaturate(d, s);
    } else if constexpr (C == Combine::Subtract) {
        return SubtractColour(d, s);
    } else {
        return MultiplyColour(d, s);
    }
}

// The loop of one combination of formula, scaling and mask. It is compiled twice: for the base
// instruction set, and for AVX2 (eight pixels per instruction instead of four), chosen at run time
// by AllowedVectorPath.
template <Combine C, Scale S, bool Masked>
[[gnu::always_inline]] inline void LoopBody(uint32_t* __restrict dst, const uint32_t* __restrict src,
                                            const uint8_t* __restrict allow, int n, const Setup& setup) {
    const uint32_t force = setup.opaqueSource ? 0xFF000000u : 0u;
    for (int i = 0; i < n; ++i) {
        uint32_t p = src[i] | force;
        if constexpr (Masked) p = Mul4(p, allow[i]);
        if constexpr (C == Combine::OverInverted) p = InvertColour(p);
        p = ScaleSource<S>(p, setup);
        dst[i] = CombinePixel<C>(dst[i], p);
    }
}

template <Combine C, Scale S, bool Masked>
void Loop(uint32_t* dst, const uint32_t* src, const uint8_t* allow, int n, const Setup& setup) {
    LoopBody<C, S, Masked>(dst, src, allow, n, setup);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Mul4 on eight pixels at once. Each product of an 8-bit channel and a factor up to 255, plus
// the rounding, fits in 16 bits, so the two channels of a 32-bit lane never carry into each other
// and 16-bit multiplies give Mul4's results exactly (the compiler, not knowing the ranges, would
// use the slow 32-bit multiply). `factor` holds each pixel's factor in both 16-bit halves of its lane;
// with `agFactor`, `factor` scales blue (low half) and red (high half) and `agFactor` green and alpha.
[[gnu::target("avx2")]] inline __m256i Mul4Avx2(__m256i p, __m256i factor, __m256i agFactor) {
    const __m256i low = _mm256_set1_epi32(0x00FF00FF), high = _mm256_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m256i round = _mm256_set1_epi16(0x80);
    __m256i rb = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(p, low), factor), round);
    rb = _mm256_srli_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), 8);
    __m256i ag = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(p, 8), agFactor), round);
    ag = _mm256_and_si256(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), high);
    return _mm256_or_si256(rb, ag);
}

[[gnu::target("avx2")]] inline __m256i Mul4Avx2(__m256i p, __m256i factor) {
    return Mul4Avx2(p, factor, factor);
}

// The alpha draws without a mask (plain, faded, or in a draw brightness: the map under a darkened
// screen tone), the commonest of all, eight pixels at a time; the rest of a span goes through
// LoopBody. Same results as LoopBody bit for bit.
// Images of the map and of characters are mostly wholly transparent or wholly opaque in runs:
// eight transparent source pixels (all zero, premultiplied) leave the target as it is, and eight
// opaque ones drawn unfaded replace it, so those blocks skip the arithmetic.
template <Scale S>
[[gnu::target("avx2")]] int OverAvx2(uint32_t* dst, const uint32_t* src, int n, const Setup& setup) {
    const __m256i force = _mm256_set1_epi32(setup.opaqueSource ? static_cast<int>(0xFF000000u) : 0);
    const __m256i fade = _mm256_set1_epi16(static_cast<short>(setup.mulA));
    // Per channel: blue and red, green and alpha, as the halves of a lane hold them.
    const __m256i fadeRB = _mm256_set1_epi32(static_cast<int>(setup.mulR << 16 | setup.mulB));
    const __m256i fadeAG = _mm256_set1_epi32(static_cast<int>(setup.mulA << 16 | setup.mulG));
    const __m256i full = _mm256_set1_epi32(0x00FF00FF);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), force);
        if (_mm256_testz_si256(s, s)) continue;
        if constexpr (S == Scale::Identity) {
            const __m256i alphas = _mm256_and_si256(s, opaque);
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, opaque)) == -1) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
                continue;
            }
        }
        if constexpr (S == Scale::Uniform) s = Mul4Avx2(s, fade);
        if constexpr (S == Scale::PerChannel) s = Mul4Avx2(s, fadeRB, fadeAG);
        // 255 - s.a in both halves of each lane.
        const __m256i alpha = _mm256_srli_epi32(s, 24);
        const __m256i keep = _mm256_sub_epi16(full, _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 16)));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_add_epi32(s, Mul4Avx2(d, keep)));
    }
    return i;
}

// The additive draws without a mask (the screen tone's lift among them), eight pixels at a time:
// min(255, d + s) in every channel is the saturating byte add. Same results as LoopBody.
template <Scale S>
[[gnu::target("avx2")]] int AddAvx2(uint32_t* dst, const uint32_t* src, int n, const Setup& setup) {
    const __m256i force = _mm256_set1_epi32(setup.opaqueSource ? static_cast<int>(0xFF000000u) : 0);
    const __m256i fade = _mm256_set1_epi16(static_cast<short>(setup.mulA));
    const __m256i fadeRB = _mm256_set1_epi32(static_cast<int>(setup.mulR << 16 | setup.mulB));
    const __m256i fadeAG = _mm256_set1_epi32(static_cast<int>(setup.mulA << 16 | setup.mulG));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), force);
        if constexpr (S == Scale::Uniform) s = Mul4Avx2(s, fade);
        if constexpr (S == Scale::PerChannel) s = Mul4Avx2(s, fadeRB, fadeAG);
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_adds_epu8(d, s));
    }
    return i;
}

template <Combine C, Scale S, bool Masked>
[[gnu::target("avx2")]] void LoopAvx2(uint32_t* dst, const uint32_t* src, const uint8_t* allow, int n,
                                      const Setup& setup) {
    if constexpr ((C == Combine::Over || C == Combine::Add) && !Masked) {
        const int done = C == Combine::Over ? OverAvx2<S>(dst, src, n, setup) : AddAvx2<S>(dst, src, n, setup);
        dst += done;
        src += done;
        n -= done;
    }
    LoopBody<C, S, Masked>(dst, src, allow, n, setup);
}
#endif

template <Combine C, Scale S>
SpanFunction ChooseLoop(bool masked) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (AllowedVectorPath() >= VectorPath::Avx2) {
        NoteVectorPath(VectorLoop::Blend, VectorPath::Avx2);
        return masked ? LoopAvx2<C, S, true> : LoopAvx2<C, S, false>;
    }
#endif
    NoteVectorPath(VectorLoop::Blend, VectorPath::Plain);
    return masked ? Loop<C, S, true> : Loop<C, S, false>;
}

template <Combine C>
SpanFunction ChooseScale(const Setup& setup, bool masked) {
    if (setup.mulR == setup.mulA && setup.mulG == setup.mulA && setup.mulB == setup.mulA) {
        if (setup.mulA == 255) return ChooseLoop<C, Scale::Identity>(masked);
        return ChooseLoop<C, Scale::Uniform>(masked);
    }
    return ChooseLoop<C, Scale::PerChannel>(masked);
}

// Pixels per chunk of the solid and coverage spans, which build their source in a stack buffer.
constexpr int kChunk = 256;

}  // namespace

Setup MakeSetup(BlendMode mode, int param, uint32_t brightness, bool opaqueSource) {
    Setup s;
    s.mode = mode;
    s.opaqueSource = opaqueSource;
    uint32_t p = static_cast<uint32_t>(std::clamp(param, 0, 255));
    if (mode == BlendMode::None || mode == BlendMode::Multiply) p = 255;
    s.mulA = p;
    s.mulR = Mul255((brightness >> 16) & 0xFF, p);
    s.mulG = Mul255((brightness >> 8) & 0xFF, p);
    s.mulB = Mul255(brightness & 0xFF, p);
    return s;
}

SpanFunction SpanFunctionFor(const Setup& setup, bool masked) {
    switch (setup.mode) {
        case BlendMode::Add:
            return ChooseScale<Combine::Add>(setup, masked);
        case BlendMode::Subtract:
            return ChooseScale<Combine::Subtract>(setup, masked);
        case BlendMode::Multiply:
        case BlendMode::MultiplyAlpha:
            return ChooseScale<Combine::Multiply>(setup, masked);
        case BlendMode::InvertedSource:
            return ChooseScale<Combine::OverInverted>(setup, masked);
        default:
            return ChooseScale<Combine::Over>(setup, masked);
    }
}

void BlendSpan(uint32_t* dst, const uint32_t* src, const uint8_t* allow, int n, const Setup& setup) {
    if (n <= 0) return;
    SpanFunctionFor(setup, allow != nullptr)(dst, src, allow, n, setup);
}

void BlendSolidSpan(uint32_t* dst, uint32_t src, const uint8_t* allow, int n, const Setup& setup) {
    if (n <= 0) return;
    // Without a mask every pixel gets the same source: it is forced, inverted and scaled once here,
    // and the loop only combines (the per-channel scaling gives the uniform one's results too).
    Setup combine = setup;
    if (allow == nullptr) {
        if (setup.opaqueSource) src |= 0xFF000000u;
        if (setup.mode == BlendMode::InvertedSource) {
            src = InvertColour(src);
            combine.mode = BlendMode::Alpha;
        }
        src = ScaleSource<Scale::PerChannel>(src, setup);
        combine.mulA = combine.mulR = combine.mulG = combine.mulB = 255;
        combine.opaqueSource = false;
    }
    const SpanFunction loop = SpanFunctionFor(combine, allow != nullptr);
    uint32_t buffer[kChunk];
    std::fill_n(buffer, std::min(n, kChunk), src);
    for (int done = 0; done < n; done += kChunk) {
        int count = std::min(kChunk, n - done);
        loop(dst + done, buffer, allow ? allow + done : nullptr, count, combine);
    }
}

void BlendCoverageSpan(uint32_t* dst, uint32_t colour, const uint8_t* coverage, const uint8_t* allow, int n,
                       const Setup& setup) {
    uint32_t buffer[kChunk];
    const uint32_t opaque = 0xFF000000u | (colour & 0x00FFFFFFu);
    for (int done = 0; done < n; done += kChunk) {
        int count = std::min(kChunk, n - done);
        for (int i = 0; i < count; ++i) buffer[i] = Mul4(opaque, coverage[done + i]);
        BlendSpan(dst + done, buffer, allow ? allow + done : nullptr, count, setup);
    }
}

}  // namespace platform::blend
