// Image draws of graphics.h. Each draw is one or two convex shapes on the target, each with an
// affine map from target points to image points. The covered pixels (raster.h) are sampled from
// the image through the map (nearest or bilinear, edges clamped, or repeated for tiles) span by
// span and blended with the draw state (blend.h). A map that only moves the image by whole pixels
// skips the sampling and blends straight from the image's rows.
//
// The sampling is our own rather than pixman's: pixman's bilinear path for rotated images is its
// generic one (about 8 ns a pixel here); this one takes about a third of that.
#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/graphics_internal.h"
#include "platform/raster.h"
#include "platform/vector_path.h"

namespace platform {

using gfx::Affine;
using gfx::ImageView;
using gfx::PointF;
using gfx::Span;
using gfx::State;
using gfx::Surface;

namespace {

enum class Edges { Clamp, Repeat };

gfx::ClipRect WholeSurface(const Surface& s) {
    return {0, 0, s.width, s.height};
}

bool IsWholePixelMove(const Affine& m) {
    return m.a == 1 && m.b == 0 && m.d == 0 && m.e == 1 && m.c == std::floor(m.c) && m.f == std::floor(m.f) &&
           std::fabs(m.c) < 1e9 && std::fabs(m.f) < 1e9;
}

// Blends the spans straight from the image rows: target (x, y) shows image (x + dx, y + dy).
void BlendMoved(const Surface& target, const ImageView& view, const std::vector<Span>& spans, int dx, int dy,
                const blend::Setup& setup) {
    for (const Span& span : spans) {
        const int sy = span.y + dy;
        if (sy < 0 || sy >= view.height) continue;
        const int x0 = std::max(span.x0, -dx), x1 = std::min(span.x1, view.width - dx);
        if (x1 <= x0) continue;
        gfx::BlendRow(target, x0, span.y, x1 - x0, view.Row(sy) + x0 + dx, nullptr, setup);
    }
}

// Linear interpolation of two pixels, all four channels, with weight f / 256 on b.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t g = 256 - f;
    const uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

// Image coordinates in 32.32 fixed point: whole pixels above bit 32, the fraction below.
constexpr double kFixedOne = 4294967296.0;

inline int64_t ToFixed(double v) {
    return static_cast<int64_t>(std::llround(v * kFixedOne));
}

// Index of column or row i of an image `size` long, clamped to the edge or wrapped around.
template <Edges E>
inline int EdgeIndex(int64_t i, int size) {
    if constexpr (E == Edges::Clamp) {
        return static_cast<int>(std::clamp<int64_t>(i, 0, size - 1));
    } else {
        const int64_t m = i % size;
        return static_cast<int>(m < 0 ? m + size : m);
    }
}

// The bilinear mix of the 2 x 2 pixels at p (row stride `stride`) with weights fx / 256 across and
// fy / 256 down: first down each column, then across, each step rounded (Lerp).
inline uint32_t MixFour(const uint32_t* p, size_t stride, uint32_t fx, uint32_t fy, uint32_t force) {
#if defined(__SSE2__)
    // Both columns at once, four 16-bit channels per pixel; the same arithmetic as Lerp.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128),
                  opaque = _mm_set1_epi32(static_cast<int>(force));
    const __m128i top =
        _mm_unpacklo_epi8(_mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), opaque), zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)), opaque), zero);
    const __m128i down = _mm_set1_epi16(static_cast<short>(fy)), up = _mm_set1_epi16(static_cast<short>(256 - fy));
    __m128i columns = _mm_add_epi16(_mm_mullo_epi16(top, up), _mm_mullo_epi16(bottom, down));
    columns = _mm_srli_epi16(_mm_add_epi16(columns, half), 8);
    const short right = static_cast<short>(fx), left = static_cast<short>(256 - fx);
    const __m128i across = _mm_set_epi16(right, right, right, right, left, left, left, left);
    __m128i mixed = _mm_mullo_epi16(columns, across);
    mixed = _mm_add_epi16(mixed, _mm_srli_si128(mixed, 8));
    mixed = _mm_srli_epi16(_mm_add_epi16(mixed, half), 8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, zero)));
#else
    return Lerp(Lerp(p[0] | force, p[stride] | force, fy), Lerp(p[1] | force, p[stride + 1] | force, fy), fx);
#endif
}

// The bilinear sample at image point (u, v) (32.32 fixed point, already moved back by half a
// pixel to count from the pixel centres).
template <Edges E>
[[gnu::always_inline]] inline uint32_t SampleBilinear(const ImageView& view, int64_t u, int64_t v, uint32_t force) {
    const int64_t x = u >> 32, y = v >> 32;
    const uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF, fy = static_cast<uint32_t>(v >> 24) & 0xFF;
    if (x >= 0 && y >= 0 && x < view.width - 1 && y < view.height - 1) {
        const size_t stride = static_cast<size_t>(view.stride);
        return MixFour(view.pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x), stride, fx, fy, force);
    }
    // At the edges the four pixels are gathered one by one, clamped or wrapped.
    const int x0 = EdgeIndex<E>(x, view.width), x1 = EdgeIndex<E>(x + 1, view.width);
    const uint32_t* top = view.Row(EdgeIndex<E>(y, view.height));
    const uint32_t* bottom = view.Row(EdgeIndex<E>(y + 1, view.height));
    return Lerp(Lerp(top[x0] | force, bottom[x0] | force, fy), Lerp(top[x1] | force, bottom[x1] | force, fy), fx);
}

// Samples n pixels along a line of the image: pixel i at image point (u + i du, v + i dv), all in
// 32.32 fixed point. Nearest takes the pixel the point lies in; bilinear weighs the four pixels
// around it by 8-bit fractions.
template <Edges E, bool Bilinear>
void SampleRow(const ImageView& view, int64_t u, int64_t v, int64_t du, int64_t dv, int n, uint32_t force,
               uint32_t* __restrict out) {
    if constexpr (Bilinear) {
        // Bilinear weights count from the pixel centres, half a pixel in.
        u -= int64_t{1} << 31;
        v -= int64_t{1} << 31;
    } else if (n > 0) {
        // While both ends of the line lie within the image, so does all of it: no pixel needs
        // clamping (a line along the rows, as every stretched draw samples, reads one row). The
        // same pixels as the general loop below.
        const __int128 lastU = static_cast<__int128>(u) + static_cast<__int128>(du) * (n - 1);
        const __int128 lastV = static_cast<__int128>(v) + static_cast<__int128>(dv) * (n - 1);
        auto inside = [](__int128 p, int size) { return p >= 0 && (p >> 32) < size; };
        if (inside(u, view.width) && inside(lastU, view.width) && inside(v, view.height) && inside(lastV, view.height)) {
            if (dv == 0) {
                const uint32_t* row = view.Row(static_cast<int>(v >> 32));
                for (int i = 0; i < n; ++i, u += du) out[i] = row[u >> 32] | force;
            } else {
                const size_t stride = static_cast<size_t>(view.stride);
                for (int i = 0; i < n; ++i, u += du, v += dv)
                    out[i] = view.pixels[static_cast<size_t>(v >> 32) * stride + static_cast<size_t>(u >> 32)] | force;
            }
            return;
        }
    }
    for (int i = 0; i < n; ++i, u += du, v += dv) {
        if constexpr (!Bilinear) {
            out[i] = view.Row(EdgeIndex<E>(v >> 32, view.height))[EdgeIndex<E>(u >> 32, view.width)] | force;
        } else {
            out[i] = SampleBilinear<E>(view, u, v, force);
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The bilinear SampleRow for processors with AVX2: two samples at once, one per 128-bit half,
// with the arithmetic of MixFour, so that the results are the same bit for bit. Rotated and
// zoomed draws spend most of their time here.
template <Edges E>
[[gnu::target("avx2")]] void SampleRowBilinearAvx2(const ImageView& view, int64_t u, int64_t v, int64_t du, int64_t dv,
                                                   int n, uint32_t force, uint32_t* __restrict out) {
    u -= int64_t{1} << 31;
    v -= int64_t{1} << 31;
    const size_t stride = static_cast<size_t>(view.stride);
    const int64_t lastX = view.width - 1, lastY = view.height - 1;
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(force));
    const __m256i half = _mm256_set1_epi16(128), whole = _mm256_set1_epi16(256);
    int i = 0;
    while (i + 1 < n) {
        const int64_t u1 = u + du, v1 = v + dv;
        const int64_t x0 = u >> 32, y0 = v >> 32, x1 = u1 >> 32, y1 = v1 >> 32;
        if (!(x0 >= 0 && y0 >= 0 && x0 < lastX && y0 < lastY && x1 >= 0 && y1 >= 0 && x1 < lastX && y1 < lastY)) {
            out[i++] = SampleBilinear<E>(view, u, v, force);
            u = u1;
            v = v1;
            continue;
        }
        const uint32_t* p = view.pixels + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0);
        const uint32_t* q = view.pixels + static_cast<size_t>(y1) * stride + static_cast<size_t>(x1);
        // Texels: the left and right pixels of the first sample, then of the second, 16 bits a channel.
        const __m128i top = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)));
        const __m128i bottom = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)),
                                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + stride)));
        const __m256i t = _mm256_cvtepu8_epi16(_mm_or_si128(top, opaque));
        const __m256i b = _mm256_cvtepu8_epi16(_mm_or_si128(bottom, opaque));
        const auto weight = [](int64_t fixed) { return static_cast<short>((fixed >> 24) & 0xFF); };
        const __m256i down = _mm256_set_m128i(_mm_set1_epi16(weight(v1)), _mm_set1_epi16(weight(v)));
        const __m256i right = _mm256_set_m128i(_mm_set1_epi16(weight(u1)), _mm_set1_epi16(weight(u)));
        __m256i columns =
            _mm256_add_epi16(_mm256_mullo_epi16(t, _mm256_sub_epi16(whole, down)), _mm256_mullo_epi16(b, down));
        columns = _mm256_srli_epi16(_mm256_add_epi16(columns, half), 8);
        const __m256i across = _mm256_blend_epi16(_mm256_sub_epi16(whole, right), right, 0xF0);
        __m256i mixed = _mm256_mullo_epi16(columns, across);
        mixed = _mm256_add_epi16(mixed, _mm256_srli_si256(mixed, 8));
        mixed = _mm256_srli_epi16(_mm256_add_epi16(mixed, half), 8);
        const __m256i packed = _mm256_packus_epi16(mixed, mixed);
        out[i] = static_cast<uint32_t>(_mm256_extract_epi32(packed, 0));
        out[i + 1] = static_cast<uint32_t>(_mm256_extract_epi32(packed, 4));
        i += 2;
        u = u1 + du;
        v = v1 + dv;
    }
    if (i < n) out[i] = SampleBilinear<E>(view, u, v, force);
}
#endif

using SampleFunction = void (*)(const ImageView&, int64_t, int64_t, int64_t, int64_t, int, uint32_t, uint32_t*);

SampleFunction ChooseSampler(Edges edges, bool bilinear) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (bilinear && AllowedVectorPath() >= VectorPath::Avx2) {
        NoteVectorPath(VectorLoop::BilinearSample, VectorPath::Avx2);
        return edges == Edges::Clamp ? SampleRowBilinearAvx2<Edges::Clamp> : SampleRowBilinearAvx2<Edges::Repeat>;
    }
#endif
    if (bilinear) NoteVectorPath(VectorLoop::BilinearSample, VectorPath::Plain);
    if (edges == Edges::Clamp) return bilinear ? SampleRow<Edges::Clamp, true> : SampleRow<Edges::Clamp, false>;
    return bilinear ? SampleRow<Edges::Repeat, true> : SampleRow<Edges::Repeat, false>;
}

// Samples each span through the map and blends it.
void BlendSampled(const Surface& target, const ImageView& view, const std::vector<Span>& spans, const Affine& map,
                  Edges edges, bool transparent, const blend::Setup& setup) {
    const SampleFunction sample = ChooseSampler(edges, State().sampling != SamplingMode::Nearest);
    const uint32_t force = transparent ? 0u : 0xFF000000u;
    // A repeated pattern may drop whole periods of the image, keeping the fixed-point numbers small.
    const double periodX = edges == Edges::Repeat ? view.width : 0, periodY = edges == Edges::Repeat ? view.height : 0;
    const int64_t du = ToFixed(map.a), dv = ToFixed(map.d);
    static std::vector<uint32_t> row;
    for (const Span& s : spans) {
        const double cx = s.x0 + 0.5, cy = s.y + 0.5;
        double u = map.a * cx + map.b * cy + map.c, v = map.d * cx + map.e * cy + map.f;
        if (periodX > 0) {
            u -= std::floor(u / periodX) * periodX;
            v -= std::floor(v / periodY) * periodY;
        }
        // Points so far outside any image that the fixed-point numbers could overflow draw nothing.
        const int n = s.x1 - s.x0;
        const double reach = std::fabs(map.a) * n + std::fabs(map.d) * n;
        if (!(std::fabs(u) + reach < 1e9 && std::fabs(v) + reach < 1e9)) continue;
        row.resize(static_cast<size_t>(n));
        sample(view, ToFixed(u), ToFixed(v), du, dv, n, force, row.data());
        gfx::BlendRow(target, s.x0, s.y, n, row.data(), nullptr, setup);
    }
}

// A shape that is an axis-aligned rectangle with whole-pixel corners, drawn by a map that only
// moves the image by whole pixels: its covered pixels are the rectangle's, so the image rows are
// blended as one block without computing spans (the commonest draw of tiles and sprites). False
// for any other shape.
bool BlendMovedRectangle(const Surface& target, const ImageView& view, const PointF* corners, int count, int dx, int dy,
                         const blend::Setup& setup) {
    if (count != 4) return false;
    auto whole = [](double v) { return v == std::floor(v) && std::fabs(v) < 1e9; };
    for (int i = 0; i < 4; ++i)
        if (!whole(corners[i].x) || !whole(corners[i].y)) return false;
    const bool alongX = corners[0].y == corners[1].y && corners[1].x == corners[2].x && corners[2].y == corners[3].y &&
                        corners[3].x == corners[0].x;
    const bool alongY = corners[0].x == corners[1].x && corners[1].y == corners[2].y && corners[2].x == corners[3].x &&
                        corners[3].y == corners[0].y;
    if (!alongX && !alongY) return false;
    const double x0 = std::min(corners[0].x, corners[2].x), x1 = std::max(corners[0].x, corners[2].x);
    const double y0 = std::min(corners[0].y, corners[2].y), y1 = std::max(corners[0].y, corners[2].y);
    // Cut to the target and to the image the rectangle shows (target x shows image x + dx).
    const int64_t left = std::max<int64_t>({static_cast<int64_t>(x0), 0, -int64_t{dx}});
    const int64_t right = std::min<int64_t>({static_cast<int64_t>(x1), target.width, int64_t{view.width} - dx});
    const int64_t top = std::max<int64_t>({static_cast<int64_t>(y0), 0, -int64_t{dy}});
    const int64_t bottom = std::min<int64_t>({static_cast<int64_t>(y1), target.height, int64_t{view.height} - dy});
    if (right > left && bottom > top)
        gfx::BlendBlock(target, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                        static_cast<int>(bottom - top), view.Row(static_cast<int>(top + dy)) + (left + dx),
                        static_cast<size_t>(view.stride), setup);
    return true;
}

// Draws the pixels of a convex shape on the target, each showing the image point that `map`
// gives for it.
void DrawMapped(const ImageView& view, const Affine& map, const PointF* corners, int count, Edges edges,
                bool transparent) {
    auto target = gfx::TargetSurface();
    if (!target) return;
    if (edges == Edges::Clamp && IsWholePixelMove(map) &&
        BlendMovedRectangle(*target, view, corners, count, static_cast<int>(map.c), static_cast<int>(map.f),
                            gfx::CurrentSetup(!transparent)))
        return;
    const std::vector<Span> spans = gfx::ConvexSpans(corners, count, WholeSurface(*target));
    if (spans.empty()) return;
    if (edges == Edges::Clamp && IsWholePixelMove(map)) {
        BlendMoved(*target, view, spans, static_cast<int>(map.c), static_cast<int>(map.f),
                   gfx::CurrentSetup(!transparent));
        return;
    }
    BlendSampled(*target, view, spans, map, edges, transparent, gfx::CurrentSetup(false));
}

// Draws the rectangle (sx, sy, sw, sh) of the image as the parallelogram with corners p0 (for the
// rectangle's top left), p1 (top right) and p2 (bottom left).
bool DrawParallelogram(int image, double sx, double sy, double sw, double sh, PointF p0, PointF p1, PointF p2,
                       bool transparent) {
    auto view = gfx::ViewImage(image);
    if (!view) return false;
    const PointF from[3] = {p0, p1, p2};
    const PointF to[3] = {{sx, sy}, {sx + sw, sy}, {sx, sy + sh}};
    Affine map;
    if (!gfx::AffineFromTriangles(from, to, map)) return true;  // no area: nothing to draw
    const PointF corners[4] = {p0, p1, {p1.x + p2.x - p0.x, p1.y + p2.y - p0.y}, p2};
    DrawMapped(*view, map, corners, 4, Edges::Clamp, transparent);
    return true;
}

}  // namespace

bool DrawImage(int image, int x, int y, bool transparent) {
    const ImageSize size = GetImageSize(image);
    return DrawImageRegion(image, 0, 0, size.width, size.height, x, y, transparent);
}

bool DrawImageRegion(int image, int srcX, int srcY, int width, int height, int x, int y, bool transparent) {
    auto view = gfx::ViewImage(image);
    if (!view) return false;
    auto target = gfx::TargetSurface();
    if (!target) return true;
    // Cut the region to the image, moving the target position along.
    int64_t sx0 = std::max(srcX, 0), sy0 = std::max(srcY, 0);
    int64_t sx1 = std::min<int64_t>(int64_t{srcX} + width, view->width);
    int64_t sy1 = std::min<int64_t>(int64_t{srcY} + height, view->height);
    if (sx1 <= sx0 || sy1 <= sy0) return true;
    const int64_t tx0 = int64_t{x} + (sx0 - srcX), ty0 = int64_t{y} + (sy0 - srcY);
    const int64_t left = std::max<int64_t>(tx0, 0), right = std::min<int64_t>(tx0 + (sx1 - sx0), target->width);
    const int64_t top = std::max<int64_t>(ty0, 0), bottom = std::min<int64_t>(ty0 + (sy1 - sy0), target->height);
    if (right <= left || bottom <= top) return true;
    // Target (left, top) shows image pixel (sx0 + left - tx0, sy0 + top - ty0).
    const uint32_t* first = view->Row(static_cast<int>(sy0 + top - ty0)) + (sx0 + left - tx0);
    gfx::BlendBlock(*target, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                    static_cast<int>(bottom - top), first, static_cast<size_t>(view->stride),
                    gfx::CurrentSetup(!transparent));
    return true;
}

bool DrawImageStretched(int image, int x1, int y1, int x2, int y2, bool transparent) {
    return DrawImageStretchedF(image, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                               static_cast<float>(y2), transparent);
}

bool DrawImageStretchedF(int image, float x1, float y1, float x2, float y2, bool transparent) {
    const ImageSize size = GetImageSize(image);
    return DrawParallelogram(image, 0, 0, size.width, size.height, {x1, y1}, {x2, y1}, {x1, y2}, transparent);
}

bool DrawImageRegionStretched(int image, int srcX, int srcY, int srcWidth, int srcHeight, int x1, int y1, int x2,
                              int y2, bool transparent) {
    const ImageSize size = GetImageSize(image);
    if (!IsImage(image)) return false;
    // Only the part of the region inside the image is drawn, into the matching part of the target
    // rectangle, so that no pixel from outside the region bleeds in.
    const double scaleX = srcWidth != 0 ? double(x2 - x1) / srcWidth : 0;
    const double scaleY = srcHeight != 0 ? double(y2 - y1) / srcHeight : 0;
    const double sx0 = std::clamp<double>(std::min(srcX, srcX + srcWidth), 0, size.width);
    const double sx1 = std::clamp<double>(std::max(srcX, srcX + srcWidth), 0, size.width);
    const double sy0 = std::clamp<double>(std::min(srcY, srcY + srcHeight), 0, size.height);
    const double sy1 = std::clamp<double>(std::max(srcY, srcY + srcHeight), 0, size.height);
    if (sx1 <= sx0 || sy1 <= sy0 || scaleX == 0 || scaleY == 0) return true;
    auto place = [&](double sx, double sy) -> PointF { return {x1 + (sx - srcX) * scaleX, y1 + (sy - srcY) * scaleY}; };
    const int cut = MakeDerivedImage(image, static_cast<int>(sx0), static_cast<int>(sy0), static_cast<int>(sx1 - sx0),
                                     static_cast<int>(sy1 - sy0));
    if (cut == -1) return true;
    const bool drawn = DrawParallelogram(cut, 0, 0, sx1 - sx0, sy1 - sy0, place(sx0, sy0), place(sx1, sy0),
                                         place(sx0, sy1), transparent);
    DeleteImage(cut);
    return drawn;
}

bool DrawImageRotated(int image, double x, double y, double scale, double angle, bool transparent) {
    const ImageSize size = GetImageSize(image);
    return DrawImageRotatedAbout(image, x, y, size.width / 2.0, size.height / 2.0, scale, scale, angle, transparent);
}

bool DrawImageRotatedAbout(int image, double x, double y, double cx, double cy, double scaleX, double scaleY,
                           double angle, bool transparent) {
    const ImageSize size = GetImageSize(image);
    if (!IsImage(image)) return false;
    double sine, cosine;
    gfx::SinCos(angle, sine, cosine);
    // Image point (u, v) lands on (x, y) + R (scaleX (u - cx), scaleY (v - cy)), R turning
    // clockwise on a screen whose y axis points down.
    auto place = [&](double u, double v) -> PointF {
        const double px = scaleX * (u - cx), py = scaleY * (v - cy);
        return {x + px * cosine - py * sine, y + px * sine + py * cosine};
    };
    return DrawParallelogram(image, 0, 0, size.width, size.height, place(0, 0), place(size.width, 0),
                             place(0, size.height), transparent);
}

bool DrawImageQuad(int image, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                   bool transparent) {
    auto view = gfx::ViewImage(image);
    if (!view) return false;
    const double w = view->width, h = view->height;
    const PointF topLeft{x0, y0}, topRight{x1, y1}, bottomRight{x2, y2}, bottomLeft{x3, y3};
    if (topLeft.x + bottomRight.x == topRight.x + bottomLeft.x &&
        topLeft.y + bottomRight.y == topRight.y + bottomLeft.y)
        return DrawParallelogram(image, 0, 0, w, h, topLeft, topRight, bottomLeft, transparent);
    // Two triangles, each with the affine map of its own three corners.
    const PointF first[3] = {topLeft, topRight, bottomLeft};
    const PointF firstImage[3] = {{0, 0}, {w, 0}, {0, h}};
    const PointF second[3] = {topRight, bottomRight, bottomLeft};
    const PointF secondImage[3] = {{w, 0}, {w, h}, {0, h}};
    Affine map;
    if (gfx::AffineFromTriangles(first, firstImage, map)) DrawMapped(*view, map, first, 3, Edges::Clamp, transparent);
    if (gfx::AffineFromTriangles(second, secondImage, map))
        DrawMapped(*view, map, second, 3, Edges::Clamp, transparent);
    return true;
}

bool DrawImageTiled(int image, int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                    bool transparent) {
    auto view = gfx::ViewImage(image);
    if (!view) return false;
    if (!(scale > 0) || !std::isfinite(scale)) return true;
    double sine, cosine;
    gfx::SinCos(angle, sine, cosine);
    // Target point p shows pattern point ((R^-1 (p - centre) + centre) - origin) / scale, R turning
    // the pattern about the rectangle's centre.
    const double centreX = (x1 + x2) / 2.0, centreY = (y1 + y2) / 2.0;
    const double originX = double(x1) + offsetX, originY = double(y1) + offsetY;
    Affine map;
    map.a = cosine / scale;
    map.b = sine / scale;
    map.d = -sine / scale;
    map.e = cosine / scale;
    map.c = (centreX - originX - (cosine * centreX + sine * centreY)) / scale;
    map.f = (centreY - originY - (-sine * centreX + cosine * centreY)) / scale;
    const PointF corners[4] = {{double(std::min(x1, x2)), double(std::min(y1, y2))},
                               {double(std::max(x1, x2)), double(std::min(y1, y2))},
                               {double(std::max(x1, x2)), double(std::max(y1, y2))},
                               {double(std::min(x1, x2)), double(std::max(y1, y2))}};
    DrawMapped(*view, map, corners, 4, Edges::Repeat, transparent);
    return true;
}

bool DrawImageRuleBlend(int image, int x, int y, int ruleImage, int threshold, int border, bool transparent) {
    auto view = gfx::ViewImage(image);
    auto rule = gfx::ViewImage(ruleImage);
    if (!view || !rule) return false;
    auto target = gfx::TargetSurface();
    if (!target) return true;
    // Rule level r shows the pixel with opacity (r - e) / border, where the edge e runs from
    // -border (threshold 0: every level shown) to 256 (threshold 255: none shown).
    const int width = std::max(border, 1);
    const int edge = std::clamp(threshold, 0, 255) * (256 + width) / 255 - width;
    int level[256];
    for (int r = 0; r < 256; ++r) level[r] = std::clamp((r - edge) * 255 / width, 0, 255);
    const blend::Setup setup = gfx::CurrentSetup(!transparent);
    std::vector<uint8_t> coverage;
    const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(int64_t{x} + view->width, target->width);
    const int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(int64_t{y} + view->height, target->height);
    if (right <= left) return true;
    coverage.resize(static_cast<size_t>(right - left));
    for (int64_t ty = top; ty < bottom; ++ty) {
        const int iy = static_cast<int>(ty - y);
        // The rule image is stretched over the drawn image, nearest pixel.
        const uint32_t* ruleRow = rule->Row(static_cast<int>(int64_t{iy} * rule->height / view->height));
        for (int64_t tx = left; tx < right; ++tx) {
            const int ix = static_cast<int>(tx - x);
            const uint32_t p = ruleRow[int64_t{ix} * rule->width / view->width];
            const uint32_t brightness = (((p >> 16) & 0xFF) + 2 * ((p >> 8) & 0xFF) + (p & 0xFF)) / 4;
            coverage[static_cast<size_t>(tx - left)] = static_cast<uint8_t>(level[brightness]);
        }
        gfx::BlendRow(*target, static_cast<int>(left), static_cast<int>(ty), static_cast<int>(right - left),
                      view->Row(iy) + (left - x), coverage.data(), setup);
    }
    return true;
}

void DrawPixels(const uint32_t* pixels, int width, int height, int stride, int x, int y) {
    auto target = gfx::TargetSurface();
    if (!target || !pixels || width < 1 || height < 1 || stride < width) return;
    const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(int64_t{x} + width, target->width);
    const int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(int64_t{y} + height, target->height);
    if (right <= left || bottom <= top) return;
    gfx::BlendBlock(*target, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                    static_cast<int>(bottom - top), pixels + static_cast<size_t>(top - y) * stride + (left - x),
                    static_cast<size_t>(stride), gfx::CurrentSetup(false));
}

void DrawCoverage(const uint8_t* coverage, int width, int height, int stride, int x, int y, uint32_t colour) {
    auto target = gfx::TargetSurface();
    if (!target || !coverage || width < 1 || height < 1 || stride < width) return;
    const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(int64_t{x} + width, target->width);
    const int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(int64_t{y} + height, target->height);
    if (right <= left) return;
    const blend::Setup setup = gfx::CurrentSetup(false);
    for (int64_t ty = top; ty < bottom; ++ty)
        gfx::BlendCoverageRow(*target, static_cast<int>(left), static_cast<int>(ty), static_cast<int>(right - left),
                              colour, coverage + static_cast<size_t>(ty - y) * stride + (left - x), setup);
}

}  // namespace platform
