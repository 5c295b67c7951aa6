/*
 * Works out which pixels a shape covers and how its points relate to an image's, in doubles until
 * the pixel bounds are fixed. ConvexSpans cuts a polygon into one run of pixels per row,
 * AffineFromTriangles solves a map from three point pairs, and SinCos serves turned shapes. The
 * functions share no state and need no order of calls.
 */
#include "platform/raster.h"

#include <algorithm>
#include <cmath>

namespace platform::gfx {

std::vector<Span> ConvexSpans(const PointF* corners, int count, const ClipRect& clip) {
    std::vector<Span> spans;
    if (count < 3 || clip.x1 <= clip.x0 || clip.y1 <= clip.y0) return spans;
    double top = corners[0].y, bottom = corners[0].y;
    for (int i = 0; i < count; ++i) {
        // A NaN would pass through std::clamp unchanged and has no defined value as an int, so one
        // bad corner empties the result before any row is computed.
        if (!std::isfinite(corners[i].x) || !std::isfinite(corners[i].y)) return spans;
        top = std::min(top, corners[i].y);
        bottom = std::max(bottom, corners[i].y);
    }
    // Rows whose centre y + 0.5 lies in [top, bottom), cut to the clip before turning into ints.
    const int firstRow = static_cast<int>(std::clamp(std::ceil(top - 0.5), double(clip.y0), double(clip.y1)));
    // A bottom of 2.5 gives 2, leaving out row 2, whose centre lies on the bottom edge; a top of
    // 0.5 gives a first row of 0.
    const int endRow = static_cast<int>(std::clamp(std::ceil(bottom - 0.5), double(clip.y0), double(clip.y1)));
    spans.reserve(static_cast<size_t>(std::max(endRow - firstRow, 0)));
    for (int y = firstRow; y < endRow; ++y) {
        const double centre = y + 0.5;
        double left = 0, right = 0;
        bool crossed = false;
        for (int i = 0; i < count; ++i) {
            PointF p = corners[i], q = corners[(i + 1) % count];
            if (p.y == q.y) continue;
            // Going from the smaller y to the larger, whatever the corner order, gives two
            // polygons that share this edge the identical x, rounding included.
            if (q.y < p.y) std::swap(p, q);
            if (centre < p.y || centre >= q.y) continue;
            const double x = p.x + (centre - p.y) * (q.x - p.x) / (q.y - p.y);
            left = crossed ? std::min(left, x) : x;
            right = crossed ? std::max(right, x) : x;
            crossed = true;
        }
        if (!crossed) continue;
        // A left edge at 2.3 and a right edge at 5.5 give x0 = 2 and x1 = 5, so pixels 2 to 4 are
        // covered.
        const int x0 = static_cast<int>(std::clamp(std::ceil(left - 0.5), double(clip.x0), double(clip.x1)));
        const int x1 = static_cast<int>(std::clamp(std::ceil(right - 0.5), double(clip.x0), double(clip.x1)));
        if (x1 > x0) spans.push_back({y, x0, x1});
    }
    return spans;
}

bool AffineFromTriangles(const PointF from[3], const PointF to[3], Affine& map) {
    // Linear part L with L (from1 - from0) = to1 - to0 and L (from2 - from0) = to2 - to0, through
    // the adjugate so that a scale of 1 comes out as exactly 1.
    const double p1x = from[1].x - from[0].x, p1y = from[1].y - from[0].y;
    const double p2x = from[2].x - from[0].x, p2y = from[2].y - from[0].y;
    const double s1x = to[1].x - to[0].x, s1y = to[1].y - to[0].y;
    const double s2x = to[2].x - to[0].x, s2y = to[2].y - to[0].y;
    const double det = p1x * p2y - p2x * p1y;
    // The map is untouched here, but the check at the end can fail after it was written, so its
    // values count only when the result is true.
    if (det == 0 || !std::isfinite(det)) return false;
    map.a = (s1x * p2y - s2x * p1y) / det;
    map.b = (s2x * p1x - s1x * p2x) / det;
    map.d = (s1y * p2y - s2y * p1y) / det;
    map.e = (s2y * p1x - s1y * p2x) / det;
    map.c = to[0].x - (map.a * from[0].x + map.b * from[0].y);
    map.f = to[0].y - (map.d * from[0].x + map.e * from[0].y);
    return std::isfinite(map.a) && std::isfinite(map.b) && std::isfinite(map.c) && std::isfinite(map.d) &&
           std::isfinite(map.e) && std::isfinite(map.f);
}

void SinCos(double angle, double& sine, double& cosine) {
    constexpr double kQuarterTurn = 1.5707963267948966;
    const double quarters = angle / kQuarterTurn;
    const double nearest = std::round(quarters);
    if (std::fabs(quarters - nearest) < 1e-9 && std::fabs(nearest) < 1e15) {
        static const double kSin[4] = {0, 1, 0, -1};
        // The second fmod brings negative turns into 0 to 3: for -90 degrees nearest is -1 and k
        // is 3, so sine is -1 and cosine is kSin[0] = 0.
        const int k = static_cast<int>(std::fmod(std::fmod(nearest, 4.0) + 4.0, 4.0));
        sine = kSin[k];
        cosine = kSin[(k + 1) % 4];
        return;
    }
    sine = std::sin(angle);
    cosine = std::cos(angle);
}

}  // namespace platform::gfx
