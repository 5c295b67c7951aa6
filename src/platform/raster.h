// Inside the platform layer only: which pixels a shape covers, and affine maps between a drawn
// shape and an image.
//
// A pixel is covered when its centre (x + 0.5, y + 0.5) lies inside the shape, with the left and
// top edges inside and the right and bottom edges outside. Every edge crossing is computed from
// the edge's end points in one order, so two shapes that share an edge (the two triangles of a
// quad) split its pixels between them without gaps or overlaps.
#pragma once

#include <vector>

namespace platform::gfx {

struct PointF {
    double x = 0, y = 0;
};

// Pixels x0 <= x < x1 of row y.
struct Span {
    int y = 0, x0 = 0, x1 = 0;
};

// The rectangle that spans are cut to: x0 <= x < x1, y0 <= y < y1.
struct ClipRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The covered spans of a convex polygon (corners in order, either direction), top to bottom.
// Non-finite corners cover nothing.
std::vector<Span> ConvexSpans(const PointF* corners, int count, const ClipRect& clip);

// An affine map: (x, y) -> (a x + b y + c, d x + e y + f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
    PointF Apply(PointF p) const { return {a * p.x + b * p.y + c, d * p.x + e * p.y + f}; }
};

// The map that takes the three points `from` to the three points `to`; false when the `from`
// points lie on one line. Exact for axis-aligned rectangles of equal size.
bool AffineFromTriangles(const PointF from[3], const PointF to[3], Affine& map);

// sin and cos of an angle in radians, exact (0 and +-1) at whole quarter turns, so that images
// turned by multiples of 90 degrees keep every pixel.
void SinCos(double angle, double& sine, double& cosine);

}  // namespace platform::gfx
