// Where a picture lies on the screen this frame: the geometry step of Picture::Draw. From the
// picture's position, anchor, size, zoom and angle at the start and at the target of its change
// (with its effects folded in by the drawing), placement gives a rectangle for an unrotated image,
// a shape or a 3 x 3 frame, a centre for a rotated image, four corners for a picture placed by
// corners and the text origin of a string picture. It then moves a picture that follows the map
// by the map's scroll (wrapping it on a looping map), applies the zoom about a point and the
// position offset, records the drawn bounds and corners that the property reads use, and last
// clamps rectangles in soft mode and tests an unrotated image against the screen.
//
// Positions are game pixels (the drawing multiplies them by ScreenScale); only the text origin is
// in screen pixels. Main thread only.
#pragma once

#include <array>
#include <cstdint>

struct Picture;

// Radians per tenth of a degree. A positive angle turns clockwise on the screen: a point at (u, v)
// from the centre of the turn goes to (u cos t - v sin t, u sin t + v cos t).
inline constexpr double kRadiansPerTenth = 3.1415926535 / 1800;

// The anchor point lies at this fraction of the drawn width (X) and height (Y) from the top-left
// corner. Anchors outside 0..6 have no placement of their own and are placed as 0 (top left), as
// the anchor compensation of a show treats them.
double AnchorFractionX(int anchor);
double AnchorFractionY(int anchor);

// What the drawing hands to the placement: the picture's values after its effects.
struct PlacementInput {
    // Frames left (0 or more) and framesTotal (1 or more).
    int32_t left = 0;
    int32_t total = 1;
    // Position, target and start, truncated to whole pixels and moved by the pivot effect.
    int32_t xT = 0, xS = 0, yT = 0, yS = 0;
    // The corners 0..3, likewise.
    std::array<int32_t, 4> qxT{}, qxS{}, qyT{}, qyS{};
    // The zooms (percent) after the zoom effects.
    double zxT = 100, zxS = 100, zyT = 100, zyS = 100;
    // The angles (tenths of a degree) after the angle offset.
    int32_t aT = 0, aS = 0;
    // The zoom about a screen point: the point (pointX, pointY) and the percent (100: off).
    int32_t pointX = 0, pointY = 0, pointZoom = 100;
    // The position offset of the offset and shake effects.
    double dx = 0, dy = 0;
};

// Which rule placed the picture.
enum class PlacementRule { Image, RotatedImage, Corners, String, Shape };

struct Placement {
    PlacementRule rule = PlacementRule::Image;
    // The rectangle (x1, y1)-(x2, y2) of an image, shape or frame; for a rotated image (x1, y1) is
    // its centre.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The corners 0 (top left), 1 (top right), 2 (bottom left), 3 (bottom right).
    std::array<int32_t, 4> cornerX{}, cornerY{};
    // The current zooms (percent) and angle (radians).
    double zoomX = 100, zoomY = 100;
    double angle = 0;
    // False when the screen test rejects an unrotated image: it is not drawn.
    bool onScreen = true;
};

// Places the picture: returns its geometry and writes loopOffsetX, loopOffsetY, drawnLeft,
// drawnRight, drawnTop, drawnBottom, drawnCorners (x and y of corner 0, then of corners 1, 2 and 3)
// and, for a string picture, the origin of its text renderer.
Placement PlacePicture(Picture& picture, const PlacementInput& in);
