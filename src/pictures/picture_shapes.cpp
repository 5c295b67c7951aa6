#include "pictures/picture_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/run_values.h"
#include "pictures/frame_change.h"
#include "pictures/picture.h"
#include "pictures/picture_placement.h"
#include "platform/graphics.h"

namespace {

enum ShapeKind : int32_t {
    kShapeSquare = 0,
    kShapeLine = 1,
    kShapeCircle = 2,
    kShapeTriangle = 3,
    kShapeGradientX = 4,
    kShapeGradientY = 5,
};
enum TriangleDirection : int32_t { kPointDown = 1, kPointLeft = 2, kPointRight = 3, kPointUp = 4 };

// Shapes are white: their colour comes from the brightness of the draw state.
constexpr uint32_t kShapeWhite = platform::RgbColour(255, 255, 255);
// A gradient digit times this is a colour component (9 gives 261, kept at 255).
constexpr int32_t kGradientDigitStep = 29;
constexpr int32_t kComponentMax = 255;
constexpr int32_t kOvalLineThickness = 1;

// The nine cells of a frame, row by row: corners, edges and centre.
constexpr size_t kFrameCellCount = 9;
enum FrameCell : size_t {
    kTopLeft = 0,
    kTop = 1,
    kTopRight = 2,
    kLeft = 3,
    kCentre = 4,
    kRight = 5,
    kBottomLeft = 6,
    kBottom = 7,
    kBottomRight = 8,
};

int32_t GradientComponent(int32_t digit) {
    return std::clamp(digit * kGradientDigitStep, 0, kComponentMax);
}

struct Rgb {
    int32_t r = 0, g = 0, b = 0;
};

// The two colours of a gradient from the six decimal digits of its parameter.
void GradientColours(int32_t v, Rgb& first, Rgb& second) {
    first = {GradientComponent(v % 1000000 / 100000), GradientComponent(v % 100000 / 10000),
             GradientComponent(v % 10000 / 1000)};
    second = {GradientComponent(v % 1000 / 100), GradientComponent(v % 100 / 10), GradientComponent(v % 10)};
}

// A gradient of n stripes `step` screen pixels wide from `start` on, then the rest up to `end` in
// the second colour; `box` draws a stripe between two positions along the gradient. Only the
// stripes that reach the draw target (0..`limit`) are drawn: a huge shape costs no more than a
// screenful, and each stripe's colour depends on its index alone.
template <typename Box>
void DrawGradient(int64_t start, int64_t end, int64_t step, int64_t limit, const Rgb& a, const Rgb& b, Box box) {
    const int64_t n = std::llabs(end - start) / step;
    int64_t first = 0, last = n;
    if (start < 0) first = std::min(n, -start / step - 1);
    first = std::max<int64_t>(first, 0);
    last = std::min(n, std::max<int64_t>((limit - start) / step + 1, 0));
    for (int64_t i = first; i < last; ++i) {
        const int64_t x = start + i * step;
        box(x, x + step,
            platform::RgbColour(static_cast<int>(a.r - i * (a.r - b.r) / n), static_cast<int>(a.g - i * (a.g - b.g) / n),
                                static_cast<int>(a.b - i * (a.b - b.b) / n)));
    }
    box(start + n * step, end, platform::RgbColour(b.r, b.g, b.b));
}

int ToScreen(double v, int scale) {
    return TruncateToInt32(scale * v);
}

bool DrawFrame(const Picture& p, const Placement& placement, int scale) {
    // An image under 3 pixels across or down is not cut into nine cells (it keeps one): there is
    // no frame to draw.
    if (p.patternGraphs.size() < kFrameCellCount) return true;
    const double w = p.cellWidth, h = p.cellHeight;
    if (w < 1 || h < 1) return true;
    const double x1 = std::trunc(placement.x1), y1 = std::trunc(placement.y1);
    const double x2 = std::trunc(placement.x2), y2 = std::trunc(placement.y2);
    auto cell = [&](size_t c) { return p.patternGraphs[c]; };
    auto stretched = [&](size_t c, double left, double top, double right, double bottom) {
        platform::DrawImageStretched(cell(c), ToScreen(left, scale), ToScreen(top, scale), ToScreen(right, scale),
                                     ToScreen(bottom, scale), true);
    };
    stretched(kTopLeft, x1, y1, x1 + w, y1 + h);
    stretched(kTopRight, x2 - w, y1, x2, y1 + h);
    stretched(kBottomLeft, x1, y2 - h, x1 + w, y2);
    stretched(kBottomRight, x2 - w, y2 - h, x2, y2);

    struct Part {
        size_t cell;
        double left, top, right, bottom;
        bool shiftX, shiftY;
    };
    const Part parts[] = {
        {kLeft, x1, y1 + h, x1 + w, y2 - h, false, true},      {kRight, x2 - w, y1 + h, x2, y2 - h, false, true},
        {kTop, x1 + w, y1, x2 - w, y1 + h, true, false},       {kCentre, x1 + w, y1 + h, x2 - w, y2 - h, true, true},
        {kBottom, x1 + w, y2 - h, x2 - w, y2, true, false},
    };
    // A repeated edge is centred: the pattern is shifted by half of what is left over.
    const int64_t wi = static_cast<int64_t>(w), hi = static_cast<int64_t>(h);
    const int64_t tx = (static_cast<int64_t>(x2 - x1 - w) % (2 * wi)) / 2;
    const int64_t ty = (static_cast<int64_t>(y2 - y1 - h) % (2 * hi)) / 2;
    for (const Part& part : parts) {
        if (!p.tiledFrame) {
            stretched(part.cell, part.left, part.top, part.right, part.bottom);
            continue;
        }
        const double angle = part.cell == kCentre ? placement.angle : 0.0;
        platform::DrawImageTiled(cell(part.cell), ToScreen(part.left, scale), ToScreen(part.top, scale),
                                 ToScreen(part.right, scale), ToScreen(part.bottom, scale),
                                 part.shiftX ? ToScreen(static_cast<double>(tx), scale) : 0,
                                 part.shiftY ? ToScreen(static_cast<double>(ty), scale) : 0, scale, angle, true);
    }
    return true;
}

}  // namespace

bool DrawPictureShape(const Picture& p, const Placement& placement) {
    if (p.shapeKind != kShapeLine &&
        (std::abs(placement.x2 - placement.x1) < 1 || std::abs(placement.y2 - placement.y1) < 1))
        return false;
    const int scale = std::max(ScreenScale, 1);
    const int x1 = ToScreen(placement.x1, scale), y1 = ToScreen(placement.y1, scale);
    const int x2 = ToScreen(placement.x2, scale), y2 = ToScreen(placement.y2, scale);
    const bool filled = p.shapeFilled != 0;
    switch (p.shapeKind) {
        case kShapeKindImage:
            return DrawFrame(p, placement, scale);
        case kShapeSquare:
            platform::DrawBox(x1, y1, x2, y2, kShapeWhite, filled);
            break;
        case kShapeLine:
            platform::DrawLine(x1, y1, x2, y2, kShapeWhite, p.shapeFilled);
            break;
        case kShapeCircle: {
            const int cx = static_cast<int>((int64_t{x1} + x2) / 2), cy = static_cast<int>((int64_t{y1} + y2) / 2);
            const int rx = static_cast<int>(std::llabs(int64_t{x2} - x1) / 2);
            const int ry = static_cast<int>(std::llabs(int64_t{y2} - y1) / 2);
            platform::DrawOval(cx, cy, rx, ry, kShapeWhite, filled, kOvalLineThickness);
            break;
        }
        case kShapeTriangle: {
            const int mx = static_cast<int>((int64_t{x1} + x2) / 2), my = static_cast<int>((int64_t{y1} + y2) / 2);
            switch (p.shapeParam) {
                case kPointDown:
                    platform::DrawTriangle(x1, y1, x2, y1, mx, y2, kShapeWhite, filled);
                    break;
                case kPointLeft:
                    platform::DrawTriangle(x2, y1, x2, y2, x1, my, kShapeWhite, filled);
                    break;
                case kPointRight:
                    platform::DrawTriangle(x1, y1, x1, y2, x2, my, kShapeWhite, filled);
                    break;
                case kPointUp:
                    platform::DrawTriangle(x1, y2, x2, y2, mx, y1, kShapeWhite, filled);
                    break;
                default:
                    break;
            }
            break;
        }
        case kShapeGradientX:
        case kShapeGradientY: {
            Rgb first, second;
            GradientColours(p.shapeParam, first, second);
            const platform::ImageSize target = platform::DrawTargetSize();
            if (p.shapeKind == kShapeGradientX) {
                DrawGradient(x1, x2, scale, target.width, first, second, [&](int64_t a, int64_t b, uint32_t colour) {
                    platform::DrawBox(SaturateToInt32(a), y1, SaturateToInt32(b), y2, colour, true);
                });
            } else {
                DrawGradient(y1, y2, scale, target.height, first, second, [&](int64_t a, int64_t b, uint32_t colour) {
                    platform::DrawBox(x1, SaturateToInt32(a), x2, SaturateToInt32(b), colour, true);
                });
            }
            break;
        }
        default:
            break;
    }
    return true;
}
