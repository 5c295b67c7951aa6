// The per-pixel formulas of every blend mode, and the span loops that apply them. Every draw of
// graphics.h ends here, so each formula exists once.
//
// Integer arithmetic on premultiplied 8-bit channels. Mul255(a, b) is a * b / 255 rounded to the
// nearest integer (exact for all 8-bit inputs); it is also the rounding pixman uses, so our results
// agree with pixman's operators bit for bit.
//
// A draw first turns its source pixel s into s' = (Mul255(s.a, mulA), Mul255(s.c, mulC) per colour
// channel c), where mulA is the blend parameter (255 for None and Multiply) and
// mulC = Mul255(brightness.c, mulA). The modes then combine s' with the target pixel d:
//   None, Alpha    d = s' + Mul255(d, 255 - s'.a)                       all four channels
//   Add            d = min(255, d + s')                                 all four channels
//   Subtract       d.c = max(0, d.c - s'.c)                             alpha kept
//   Multiply(+A)   d.c = Mul255(d.c, 255 - s'.a + s'.c)                 alpha kept
//   InvertedSource as Alpha, with the source colour inverted (s.c := s.a - s.c) before s' is formed
// A transparent source pixel (all zero) leaves the target unchanged in every mode, which is how the
// mask screen and shape coverage take effect: they scale the source before it is combined.
#pragma once

#include <cstdint>

#include "platform/graphics.h"

namespace platform::blend {

// a * b / 255, rounded to nearest, for a, b in 0..255.
constexpr uint32_t Mul255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// All four channels of p times a / 255 (rounded as Mul255), two channels per 32-bit lane.
constexpr uint32_t Mul4(uint32_t p, uint32_t a) {
    uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// What a draw does to each source pixel before combining it with the target.
struct Setup {
    BlendMode mode = BlendMode::None;
    uint32_t mulA = 255;                          // alpha factor (the blend parameter)
    uint32_t mulR = 255, mulG = 255, mulB = 255;  // colour factors (brightness x parameter)
    bool opaqueSource = false;                    // treat the source alpha as 255 (drawing without transparency)
};

// The setup for a blend mode, its parameter (0..255) and the brightness (0x..RRGGBB).
Setup MakeSetup(BlendMode mode, int param, uint32_t brightness, bool opaqueSource);

// Blends n source pixels onto dst. allow, when given, scales each source pixel first (0 holds the
// pixel back, 255 lets it through).
void BlendSpan(uint32_t* dst, const uint32_t* src, const uint8_t* allow, int n, const Setup& setup);
// The loop that BlendSpan runs for a setup, with (masked) or without an allow array: chosen once,
// it can blend many rows of one draw without choosing again.
using SpanFunction = void (*)(uint32_t* dst, const uint32_t* src, const uint8_t* allow, int n, const Setup& setup);
SpanFunction SpanFunctionFor(const Setup& setup, bool masked);
// Blends one source pixel value onto n target pixels.
void BlendSolidSpan(uint32_t* dst, uint32_t src, const uint8_t* allow, int n, const Setup& setup);
// Blends `colour` (0x..RRGGBB, opaque) scaled by each coverage byte onto n target pixels.
void BlendCoverageSpan(uint32_t* dst, uint32_t colour, const uint8_t* coverage, const uint8_t* allow, int n,
                       const Setup& setup);

}  // namespace platform::blend
