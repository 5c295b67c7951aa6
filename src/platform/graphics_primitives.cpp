// Boxes, lines, triangles, ovals and points of graphics.h, in an opaque colour with the draw state.
// Corner coordinates are points of the pixel grid (pixel (x, y) spans x..x + 1), so a filled box
// (x1, y1)-(x2, y2) and a triangle or quad with the same corners cover the same pixels.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/graphics_internal.h"
#include "platform/raster.h"

namespace platform {

using gfx::PointF;
using gfx::Span;
using gfx::Surface;

namespace {

uint32_t Opaque(uint32_t colour) {
    return 0xFF000000u | (colour & 0x00FFFFFFu);
}

// Blends the solid colour over x0 <= x < x1 of row y, cut to the target.
void FillRun(const Surface& target, int y, int x0, int x1, uint32_t source, const blend::Setup& setup) {
    if (y < 0 || y >= target.height) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, target.width);
    if (x1 > x0) gfx::BlendSolidRow(target, x0, y, x1 - x0, source, setup);
}

void FillSpans(const Surface& target, const std::vector<Span>& spans, uint32_t source, const blend::Setup& setup) {
    for (const Span& s : spans) FillRun(target, s.y, s.x0, s.x1, source, setup);
}

// floor(a / b) for b > 0.
int64_t FloorDivide(__int128 a, int64_t b) {
    __int128 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return static_cast<int64_t>(q);
}

// The one-pixel line from (x1, y1) toward (x2, y2), the end pixel left out (so that the lines of
// an outline meet without drawing a corner twice). Step k of the n steps along the longer axis
// takes the pixel nearest the true line on the other axis (half-way rounds up), computed
// directly so that only the steps inside the target are walked, however far away the ends lie.
void ThinLine(const Surface& target, int x1, int y1, int x2, int y2, uint32_t source, const blend::Setup& setup) {
    const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = alongX ? std::llabs(dx) : std::llabs(dy);
    if (n == 0) return;
    const int64_t major = alongX ? x1 : y1, minor = alongX ? y1 : x1;
    const int64_t minorDelta = alongX ? dy : dx;
    const int step = (alongX ? dx : dy) > 0 ? 1 : -1;
    const int64_t majorSize = alongX ? target.width : target.height, minorSize = alongX ? target.height : target.width;
    // The steps whose coordinate along the longer axis lies on the target.
    const int64_t first = step > 0 ? std::max<int64_t>(0, -major) : std::max<int64_t>(0, major - (majorSize - 1));
    const int64_t end = step > 0 ? std::min<int64_t>(n, majorSize - major) : std::min<int64_t>(n, major + 1);
    for (int64_t k = first; k < end; ++k) {
        const int64_t along = major + step * k;
        const int64_t across = minor + FloorDivide(__int128{2} * k * minorDelta + n, 2 * n);
        if (across < 0 || across >= minorSize) continue;
        const int64_t x = alongX ? along : across, y = alongX ? across : along;
        gfx::BlendSolidRow(target, static_cast<int>(x), static_cast<int>(y), 1, source, setup);
    }
}

// The spans of an oval with centre (cx, cy) and radii (rx, ry): pixel centres inside it.
void OvalRows(double cx, double cy, double rx, double ry, int y, double& left, double& right, bool& inside) {
    const double dy = (y + 0.5 - cy) / ry;
    inside = rx > 0 && ry > 0 && dy > -1 && dy < 1;
    if (!inside) return;
    const double half = rx * std::sqrt(1 - dy * dy);
    left = cx - half;
    right = cx + half;
}

int FirstCentreAtOrAfter(double x) {
    return static_cast<int>(std::clamp(std::ceil(x - 0.5), -1e9, 1e9));
}

}  // namespace

void DrawBox(int x1, int y1, int x2, int y2, uint32_t colour, bool filled) {
    auto target = gfx::TargetSurface();
    if (!target) return;
    const blend::Setup setup = gfx::CurrentSetup(false);
    const uint32_t source = Opaque(colour);
    const int left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (right <= left || bottom <= top) return;
    if (filled) {
        for (int y = std::max(top, 0); y < std::min(bottom, target->height); ++y)
            FillRun(*target, y, left, right, source, setup);
        return;
    }
    // Each outline pixel once: top and bottom rows whole, the sides between them.
    FillRun(*target, top, left, right, source, setup);
    if (bottom - 1 > top) FillRun(*target, bottom - 1, left, right, source, setup);
    for (int y = std::max(top + 1, 0); y < std::min(bottom - 1, target->height); ++y) {
        FillRun(*target, y, left, left + 1, source, setup);
        if (right - 1 > left) FillRun(*target, y, right - 1, right, source, setup);
    }
}

void DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, int thickness) {
    auto target = gfx::TargetSurface();
    if (!target) return;
    const blend::Setup setup = gfx::CurrentSetup(false);
    if (thickness < 2) {
        ThinLine(*target, x1, y1, x2, y2, Opaque(colour), setup);
        return;
    }
    // A band `thickness` wide around the segment between the two pixel centres.
    const double ax = x1 + 0.5, ay = y1 + 0.5, bx = x2 + 0.5, by = y2 + 0.5;
    const double length = std::hypot(bx - ax, by - ay);
    if (length == 0) return;
    const double nx = -(by - ay) / length * thickness / 2, ny = (bx - ax) / length * thickness / 2;
    const PointF corners[4] = {{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}};
    FillSpans(*target, gfx::ConvexSpans(corners, 4, {0, 0, target->width, target->height}), Opaque(colour), setup);
}

void DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, bool filled) {
    auto target = gfx::TargetSurface();
    if (!target) return;
    const blend::Setup setup = gfx::CurrentSetup(false);
    if (!filled) {
        ThinLine(*target, x1, y1, x2, y2, Opaque(colour), setup);
        ThinLine(*target, x2, y2, x3, y3, Opaque(colour), setup);
        ThinLine(*target, x3, y3, x1, y1, Opaque(colour), setup);
        return;
    }
    const PointF corners[3] = {{double(x1), double(y1)}, {double(x2), double(y2)}, {double(x3), double(y3)}};
    FillSpans(*target, gfx::ConvexSpans(corners, 3, {0, 0, target->width, target->height}), Opaque(colour), setup);
}

void DrawOval(int cx, int cy, int rx, int ry, uint32_t colour, bool filled, int thickness) {
    auto target = gfx::TargetSurface();
    if (!target || rx < 1 || ry < 1) return;
    const blend::Setup setup = gfx::CurrentSetup(false);
    const uint32_t source = Opaque(colour);
    const int inner = filled ? 0 : std::max(thickness, 1);
    const int top = static_cast<int>(std::max<int64_t>(int64_t{cy} - ry, 0));
    const int bottom = static_cast<int>(std::min<int64_t>(int64_t{cy} + ry, target->height));
    for (int y = top; y < bottom; ++y) {
        double left, right;
        bool inside;
        OvalRows(cx, cy, rx, ry, y, left, right, inside);
        if (!inside) continue;
        const int x0 = FirstCentreAtOrAfter(left), x1 = FirstCentreAtOrAfter(right);
        double holeLeft, holeRight;
        bool hole = false;
        if (inner > 0 && rx - inner > 0 && ry - inner > 0)
            OvalRows(cx, cy, rx - inner, ry - inner, y, holeLeft, holeRight, hole);
        if (!hole) {
            FillRun(*target, y, x0, x1, source, setup);
            continue;
        }
        const int h0 = FirstCentreAtOrAfter(holeLeft), h1 = FirstCentreAtOrAfter(holeRight);
        FillRun(*target, y, x0, h0, source, setup);
        FillRun(*target, y, h1, x1, source, setup);
    }
}

void DrawPoint(int x, int y, uint32_t colour) {
    auto target = gfx::TargetSurface();
    if (!target) return;
    FillRun(*target, y, x, x + 1, Opaque(colour), gfx::CurrentSetup(false));
}

}  // namespace platform
