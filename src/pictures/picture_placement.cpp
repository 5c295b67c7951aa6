/*
 * Turns a picture's start and target values into the place it takes in one frame. PlacePicture
 * blends the two by the frames left, picks one of five rules (image, rotated image, corners,
 * string, shape), then applies the map's scroll and loop, then the zoom about a point and the
 * offset. The order matters: corners are wrapped after that zoom, the other rules before it.
 * Besides the returned Placement, it writes the drawn bounds, the loop offsets and the text origin
 * back into the picture. Positions are in game pixels, except a string's origin, which is in drawn
 * screen pixels.
 */
#include "pictures/picture_placement.h"

#include <algorithm>
#include <cmath>

#include "map/game_map_state.h"
#include "pictures/frame_change.h"
#include "pictures/picture.h"
#include "shell/game_ini.h"
#include "shell/startup.h"
#include "shell/startup_globals.h"

namespace {

// Anchor fractions of anchors 0..6: top left, centre, bottom left, top right, bottom right, top
// centre, bottom centre.
constexpr double kAnchorX[] = {0, 0.5, 0, 1, 1, 0.5, 0.5};
// Read with the same index as kAnchorX, so a new anchor needs an entry in both tables and a higher
// upper limit in NormalAnchor.
constexpr double kAnchorY[] = {0, 0.5, 1, 0, 1, 0, 1};
constexpr int kAnchorTopLeft = 0;
constexpr int kAnchorCentre = 1;
constexpr int kAnchorBottomLeft = 2;
constexpr int kAnchorTopRight = 3;
constexpr int kAnchorBottomRight = 4;
constexpr int kAnchorTopCentre = 5;
constexpr int kAnchorBottomCentre = 6;
constexpr double kPercent = 100;
// The display position of the map is in quarter pixels.
constexpr int32_t kQuarterPixels = 4;
// The shape rule rounds down by truncating after this shift: the floor for values above -10,000.
constexpr double kFloorShift = 10000;
// Soft mode keeps rectangles within these bounds.
constexpr double kSoftLimitX = 20000;
constexpr double kSoftLimitY = 16000;
// An unrotated image is still drawn while its bottom edge lies this far above the screen.
constexpr double kScreenTestTopMargin = -10;
// A picture that follows a looping map is wrapped this many times per axis.
constexpr int kWrapPasses = 2;

// An anchor outside 0..6 counts as top left, which keeps the table lookups in bounds and makes the
// shape rule's edge choice agree with the fractions.
int NormalAnchor(int anchor) {
    return anchor >= kAnchorTopLeft && anchor <= kAnchorBottomCentre ? anchor : kAnchorTopLeft;
}

// With `left` equal to `total` this gives the start, with 0 the target: target 100, start 0 and 3
// of 10 frames left give 70. `total` must not be 0.
double Interpolated(double target, double start, int32_t left, int32_t total) {
    return target + (start - target) * left / total;
}

// The shape rule's floor.
double ShapeFloor(double v) {
    // The shift makes small negatives round down: -0.5 becomes trunc(9999.5) - 10000 = -1, where
    // plain truncation would give 0. Below -10,000 it rounds towards zero again.
    return std::trunc(v + kFloorShift) - kFloorShift;
}

// The turn of (u, v) by the angle with the given cosine and sine.
void Turn(double u, double v, double cosine, double sine, double& outU, double& outV) {
    // Since y grows downwards, a positive angle turns clockwise on the screen: (1, 0) by a quarter
    // turn becomes (0, 1).
    outU = u * cosine - v * sine;
    outV = u * sine + v * cosine;
}

// The wrap of a picture that follows a looping map, in game pixels: bounds and map size.
struct LoopWrap {
    // With both flags off no wrap is tried, which is what a default LoopWrap stands for when the
    // picture does not follow the map.
    bool loopX = false, loopY = false;
    int64_t mapWidth = 0, mapHeight = 0;
    double lowX = 0, lowY = 0;
    double screenWidth = 0, screenHeight = 0;
};

// The screen bounds are taken in game pixels, the unit of the positions they are compared with
// (the drawn screen is ScreenScale times larger), so that a doubled game wraps where its screen
// ends.
LoopWrap MakeLoopWrap() {
    LoopWrap w;
    const Game_MapState& map = CurrentMap;
    w.loopX = map.loopX != 0;
    w.loopY = map.loopY != 0;
    w.mapWidth = int64_t{map.Width()} * TileSize;
    w.mapHeight = int64_t{map.Height()} * TileSize;
    const int scale = std::max(ScreenScale, 1);
    w.screenWidth = ScreenWidth / scale;
    w.screenHeight = ScreenHeight / scale;
    // A map smaller than the screen gets a lower bound left of the screen by half the spare width:
    // screen 320 and map 256 give 32, so lowX is -32. For a larger map the margin is negative and
    // the bound is 0.
    const int64_t marginX = (static_cast<int64_t>(w.screenWidth) - w.mapWidth) / 2;
    const int64_t marginY = (static_cast<int64_t>(w.screenHeight) - w.mapHeight) / 2;
    w.lowX = marginX >= 0 ? -static_cast<double>(marginX) : 0;
    w.lowY = marginY >= 0 ? -static_cast<double>(marginY) : 0;
    return w;
}

// Whether a value on the lower bound itself already wraps.
enum class LowBound { Outside, Inside };

// Wraps a value (read through `value`) on one axis: below `low` (or on it, with LowBound::Inside)
// it moves on by `size`, above `high` back by it; `move` receives every move, `offset` counts
// them.
template <typename Value, typename Move>
void WrapAxis(Value value, Move move, double low, double high, int64_t size, int32_t& offset,
              LowBound onLow = LowBound::Outside) {
    // The upper test reads the value again after a possible move. On a map 1000 wide with a screen
    // of 320, -5 goes to 995 and straight back to -5 with the offset unchanged, so a picture just
    // past the left edge stays there, while -900 settles at 100.
    const double v = value();
    if (v < low || (onLow == LowBound::Inside && v == low)) {
        offset = SaturateToInt32(int64_t{offset} + size);
        move(static_cast<double>(size));
    }
    if (value() > high) {
        offset = SaturateToInt32(int64_t{offset} - size);
        move(-static_cast<double>(size));
    }
}

}  // namespace

double AnchorFractionX(int anchor) {
    return kAnchorX[NormalAnchor(anchor)];
}

double AnchorFractionY(int anchor) {
    return kAnchorY[NormalAnchor(anchor)];
}

// Frames left and total pick the point between the S (start) and T (target) inputs. Calling it
// again with the same input gives the same result, because nothing it writes to the picture is
// read back as a starting position.
Placement PlacePicture(Picture& p, const PlacementInput& in) {
    Placement out;
    // A total of 0 would divide by zero, so it counts as 1. `left` is not limited here: a value
    // outside 0..total would run past the start or the target.
    const int32_t left = in.left, total = std::max(in.total, 1);
    out.zoomX = Interpolated(in.zxT, in.zxS, left, total);
    out.zoomY = Interpolated(in.zyT, in.zyS, left, total);
    // Angles are in tenths of a degree, so 900 is a quarter turn.
    out.angle = Interpolate(in.aT, in.aS, left, total) * kRadiansPerTenth;
    const double cosine = std::cos(out.angle), sine = std::sin(out.angle);
    // Start and target each use their own anchor, so a move that changes the anchor glides from
    // the old placement instead of jumping when it begins.
    const double fxT = AnchorFractionX(p.anchor), fyT = AnchorFractionY(p.anchor);
    const double fxS = AnchorFractionX(p.anchorStart), fyS = AnchorFractionY(p.anchorStart);

    // The order decides for pictures with several flags: a string that is also a shape is placed
    // as a shape, and freeTransform counts only when neither flag is set.
    if (p.isString && !p.isShape) {
        out.rule = PlacementRule::String;
    } else if (p.isShape) {
        out.rule = PlacementRule::Shape;
    } else if (p.freeTransform) {
        out.rule = PlacementRule::Corners;
    } else {
        // The plain rule needs an angle that rests on a whole turn. A change from 0 to 3600 uses
        // the rotated rule in each of its frames, since the two ends differ.
        out.rule = in.aT == in.aS && in.aT % 3600 == 0 ? PlacementRule::Image : PlacementRule::RotatedImage;
    }

    // The unrotated box of a rotated image or a string before the map and the point zoom: its
    // drawn bounds.
    double boxLeft = 0, boxTop = 0;
    // Used by the string rule alone, in drawn pixels, so every game-pixel amount added to it must
    // first be multiplied by ScreenScale.
    double originX = 0, originY = 0;
    switch (out.rule) {
        case PlacementRule::Image: {
            // The anchor offset is cut to whole pixels before it is taken off: a centred cell 33
            // wide at zoom 100 and x 100 gives 16.5, cut to 16, so the left edge is 84. The
            // subtraction runs in 64 bits and saturates.
            const int32_t pxT = SaturateToInt32(in.xT - int64_t{TruncateToInt32(fxT * p.cellWidth * in.zxT / kPercent)});
            const int32_t pxS =
                SaturateToInt32(in.xS - int64_t{TruncateToInt32(fxS * p.cellWidthStart * in.zxS / kPercent)});
            const int32_t pyT =
                SaturateToInt32(in.yT - int64_t{TruncateToInt32(fyT * p.cellHeight * in.zyT / kPercent)});
            const int32_t pyS =
                SaturateToInt32(in.yS - int64_t{TruncateToInt32(fyS * p.cellHeightStart * in.zyS / kPercent)});
            out.x1 = Interpolate(pxT, pxS, left, total);
            out.y1 = Interpolate(pyT, pyS, left, total);
            // The size uses the new cell from the first frame of a change; the start cell affects
            // only where the left and top edges begin.
            out.x2 = out.x1 + p.cellWidth * out.zoomX / kPercent;
            out.y2 = out.y1 + p.cellHeight * out.zoomY / kPercent;
            break;
        }
        case PlacementRule::RotatedImage: {
            // Here x1 and y1 are the image's centre, not its top left, so it turns about its
            // centre whatever the anchor. Top left at x 100 with a cell 40 wide and zoom 200 gives
            // 100 + 0.5 x 40 x 2 = 140.
            const double cxT = in.xT + (0.5 - fxT) * p.cellWidth * in.zxT / kPercent;
            const double cxS = in.xS + (0.5 - fxS) * p.cellWidthStart * in.zxS / kPercent;
            const double cyT = in.yT + (0.5 - fyT) * p.cellHeight * in.zyT / kPercent;
            const double cyS = in.yS + (0.5 - fyS) * p.cellHeightStart * in.zyS / kPercent;
            out.x1 = Interpolated(cxT, cxS, left, total);
            out.y1 = Interpolated(cyT, cyS, left, total);
            break;
        }
        case PlacementRule::Corners: {
            std::array<int32_t, 4> x{}, y{};
            int64_t sumX = 0, sumY = 0;
            for (size_t k = 0; k < 4; ++k) {
                x[k] = Interpolate(in.qxT[k], in.qxS[k], left, total);
                y[k] = Interpolate(in.qyT[k], in.qyS[k], left, total);
                sumX += x[k];
                sumY += y[k];
            }
            // The mean of the four corners is the fixed point of both turn and zoom: x values 0,
            // 100, 0, 100 give 50, and at zoom 200 they spread to -50 and 150.
            const int64_t mx = sumX / 4, my = sumY / 4;
            for (size_t k = 0; k < 4; ++k) {
                double u = 0, v = 0;
                Turn(static_cast<double>(x[k] - mx), static_cast<double>(y[k] - my), cosine, sine, u, v);
                // The turn comes first, so unequal zooms stretch the turned figure along the
                // screen's axes. Its result is cut to whole pixels before the zoom, which enlarges
                // that rounding too.
                const int32_t turnedX = TruncateToInt32(static_cast<double>(mx) + u);
                const int32_t turnedY = TruncateToInt32(static_cast<double>(my) + v);
                out.cornerX[k] = TruncateToInt32((turnedX - mx) * out.zoomX / kPercent + static_cast<double>(mx));
                out.cornerY[k] = TruncateToInt32((turnedY - my) * out.zoomY / kPercent + static_cast<double>(my));
            }
            break;
        }
        case PlacementRule::String: {
            double ux = 0, uy = 0;
            // First the top left corner is found as if the box turned about its anchor; the
            // correction with qx and qy below then moves it so that the box turns about its own
            // centre. Top left at (100, 100), 40 x 20, by a quarter turn: q is (40, 20), r is
            // (-20, 40), and the origin becomes (130, 90), the turned corner of a box still
            // centred on (120, 110).
            Turn(fxT * p.cellWidth * in.zxT / kPercent, fyT * p.cellHeight * in.zyT / kPercent, cosine, sine, ux, uy);
            const double oxT = in.xT - ux, oyT = in.yT - uy;
            Turn(fxS * p.cellWidthStart * in.zxS / kPercent, fyS * p.cellHeightStart * in.zyS / kPercent, cosine, sine,
                 ux, uy);
            const double oxS = in.xS - ux, oyS = in.yS - uy;
            const double ox = Interpolated(oxT, oxS, left, total), oy = Interpolated(oyT, oyS, left, total);
            const double w = Interpolated(p.cellWidth * in.zxT, p.cellWidthStart * in.zxS, left, total) / kPercent;
            const double h = Interpolated(p.cellHeight * in.zyT, p.cellHeightStart * in.zyS, left, total) / kPercent;
            const double qx = (1 - 2 * fxT) * w, qy = (1 - 2 * fyT) * h;
            double rx = 0, ry = 0;
            Turn(qx, qy, cosine, sine, rx, ry);
            originX = (ox + (qx - rx) / 2) * ScreenScale;
            originY = (oy + (qy - ry) / 2) * ScreenScale;
            break;
        }
        case PlacementRule::Shape: {
            const int anchor = NormalAnchor(p.anchor);
            // A shape takes its size from divX and divY at both ends of a change; no cell size
            // enters.
            const double offXT = in.xT - fxT * p.divX * in.zxT / kPercent;
            const double offXS = in.xS - fxS * p.divX * in.zxS / kPercent;
            const double offYT = in.yT - fyT * p.divY * in.zyT / kPercent;
            const double offYS = in.yS - fyS * p.divY * in.zyS / kPercent;
            const double x = Interpolated(offXT, offXS, left, total);
            const double y = Interpolated(offYT, offYS, left, total);
            const double width = p.divX * out.zoomX / kPercent, height = p.divY * out.zoomY / kPercent;
            out.x1 = ShapeFloor(x);
            out.y1 = ShapeFloor(y);
            // Anchors on the right pin x2 to the anchor point itself, so rounding the width cannot
            // shift it. The others round differently: x 10.7 and width 5.9 give 16 for the centre,
            // 15 for top and bottom centre (from the floored x1), and 17 for the left anchors.
            if (anchor == kAnchorTopRight || anchor == kAnchorBottomRight) {
                out.x2 = Interpolate(in.xT, in.xS, left, total);
            } else if (anchor == kAnchorCentre) {
                out.x2 = ShapeFloor(x + width);
            } else if (anchor == kAnchorTopCentre || anchor == kAnchorBottomCentre) {
                out.x2 = ShapeFloor(out.x1 + width);
            } else {
                out.x2 = ShapeFloor(x + width + 0.5);
            }
            // The same scheme vertically, but chosen apart from x: top right pins its right edge
            // yet rounds its bottom edge, while bottom right pins both.
            if (anchor == kAnchorBottomLeft || anchor == kAnchorBottomRight || anchor == kAnchorBottomCentre) {
                out.y2 = Interpolate(in.yT, in.yS, left, total);
            } else if (anchor == kAnchorCentre) {
                out.y2 = ShapeFloor(y + height);
            } else if (anchor == kAnchorTopCentre) {
                out.y2 = ShapeFloor(out.y1 + height);
            } else {
                out.y2 = ShapeFloor(y + height + 0.5);
            }
            // A negative zoom puts the second edge before the first. Image shapes get their edges
            // in order; other kinds keep them reversed.
            if (p.shapeKind == kShapeKindImage) {
                if (out.x2 < out.x1) std::swap(out.x1, out.x2);
                if (out.y2 < out.y1) std::swap(out.y1, out.y2);
            }
            break;
        }
    }
    if (out.rule == PlacementRule::RotatedImage || out.rule == PlacementRule::String) {
        // A rotated image has only its centre in x1 and y1, and a string only its origin, so the
        // box edges for the drawn bounds are worked out here separately.
        const double ptX = in.xT - fxT * p.cellWidth * in.zxT / kPercent;
        const double psX = in.xS - fxS * p.cellWidthStart * in.zxS / kPercent;
        const double ptY = in.yT - fyT * p.cellHeight * in.zyT / kPercent;
        const double psY = in.yS - fyS * p.cellHeightStart * in.zyS / kPercent;
        boxLeft = Interpolated(ptX, psX, left, total);
        boxTop = Interpolated(ptY, psY, left, total);
    }

    // Following the map. The distance the picture moved (scroll and wrap, game pixels) also moves
    // the drawn box of a rotated image or a string, so that the property reads find the picture
    // where it is drawn on a scrolled map.
    double followX = 0, followY = 0;
    const bool corners = out.rule == PlacementRule::Corners;
    const LoopWrap wrap = p.followsMap ? MakeLoopWrap() : LoopWrap{};
    if (p.followsMap) {
        // Cleared first so that they hold this frame's wrap and do not add up over frames. A
        // picture that does not follow the map keeps its old values.
        p.loopOffsetX = p.loopOffsetY = 0;
        const int32_t sx = CurrentMap.displayX / kQuarterPixels, sy = CurrentMap.displayY / kQuarterPixels;
        followX = -sx;
        followY = -sy;
        if (out.rule == PlacementRule::String) {
            // Multiplying before dividing keeps a string's finer step: displayX 6 at scale 2 moves
            // it 3 drawn pixels, while the other rules move 1 game pixel, which is 2 drawn ones.
            originX -= static_cast<double>(int64_t{CurrentMap.displayX} * ScreenScale / kQuarterPixels);
            originY -= static_cast<double>(int64_t{CurrentMap.displayY} * ScreenScale / kQuarterPixels);
        } else if (corners) {
            for (size_t k = 0; k < 4; ++k) {
                out.cornerX[k] = SaturateToInt32(int64_t{out.cornerX[k]} - sx);
                out.cornerY[k] = SaturateToInt32(int64_t{out.cornerY[k]} - sy);
            }
        } else {
            out.x1 -= sx;
            out.x2 -= sx;
            out.y1 -= sy;
            out.y2 -= sy;
        }
        // Corners wait until after the zoom about the point, because their wrap tests the centre
        // of the final corners.
        if (!corners) {
            const double scale = ScreenScale;
            const bool isString = out.rule == PlacementRule::String;
            // The string's origin is brought back to game pixels, the unit of the wrap bounds, and
            // the move functions scale it up again. They also add to followX and followY, which
            // carry the wrap into the drawn box.
            auto valueX = [&] { return isString ? originX / scale : out.x1; };
            auto valueY = [&] { return isString ? originY / scale : out.y1; };
            auto moveX = [&](double d) {
                followX += d;
                if (isString) {
                    originX += d * scale;
                } else {
                    out.x1 += d;
                    out.x2 += d;
                }
            };
            auto moveY = [&](double d) {
                followY += d;
                if (isString) {
                    originY += d * scale;
                } else {
                    out.y1 += d;
                    out.y2 += d;
                }
            };
            // Two passes bring back a picture up to two map sizes away: on a map 1000 wide with a
            // screen of 320, 2200 goes to 1200 and then 200, with a loop offset of -2000.
            for (int pass = 0; pass < kWrapPasses; ++pass) {
                if (wrap.loopX) WrapAxis(valueX, moveX, wrap.lowX, wrap.screenWidth, wrap.mapWidth, p.loopOffsetX);
                if (wrap.loopY) WrapAxis(valueY, moveY, wrap.lowY, wrap.screenHeight, wrap.mapHeight, p.loopOffsetY);
            }
        }
    }

    // The zoom about the point and the offset.
    const double zoomShare = (in.pointZoom - kPercent) / kPercent;
    if (out.rule == PlacementRule::String) {
        const double scale = ScreenScale;
        // At a point zoom of 150 the share is 0.5, so an origin 40 pixels right of the point ends
        // 60 right of it. The offset is added afterwards and is not zoomed.
        originX = originX + (originX - in.pointX * scale) * zoomShare + scale * in.dx;
        originY = originY + (originY - in.pointY * scale) * zoomShare + scale * in.dy;
        // A string's position leaves through the text renderer; x1 to y2 of the Placement are not
        // set for it.
        p.textRenderer.originX = static_cast<float>(originX);
        p.textRenderer.originY = static_cast<float>(originY);
    } else if (corners) {
        // The share is a whole percent and the division by 100 truncates: a distance of 33 at a
        // point zoom of 150 adds 16, not 16.5.
        const int64_t share = int64_t{in.pointZoom} - static_cast<int64_t>(kPercent);
        for (size_t k = 0; k < 4; ++k) {
            // 64 bits: a distance times a percent from an event passes 2^31.
            out.cornerX[k] = TruncateToInt32(out.cornerX[k] +
                                             static_cast<double>((int64_t{out.cornerX[k]} - in.pointX) * share / 100) +
                                             in.dx);
            out.cornerY[k] = TruncateToInt32(out.cornerY[k] +
                                             static_cast<double>((int64_t{out.cornerY[k]} - in.pointY) * share / 100) +
                                             in.dy);
        }
        // Moving all four corners by the same distance keeps the figure's form. followX and
        // followY are not needed, as the drawn bounds come from the corners themselves.
        if (p.followsMap) {
            auto centroid = [&](const std::array<int32_t, 4>& v) {
                return static_cast<double>((int64_t{v[0]} + v[1] + v[2] + v[3]) / 4);
            };
            auto moveAll = [](std::array<int32_t, 4>& v, double d) {
                for (int32_t& c : v) c = TruncateToInt32(c + d);
            };
            for (int pass = 0; pass < kWrapPasses && wrap.loopX; ++pass)
                WrapAxis([&] { return centroid(out.cornerX); }, [&](double d) { moveAll(out.cornerX, d); },
                         wrap.lowX, wrap.screenWidth, wrap.mapWidth, p.loopOffsetX);
            // Vertically a centroid on the top bound already wraps down.
            for (int pass = 0; pass < kWrapPasses && wrap.loopY; ++pass)
                WrapAxis([&] { return centroid(out.cornerY); }, [&](double d) { moveAll(out.cornerY, d); },
                         wrap.lowY, wrap.screenHeight, wrap.mapHeight, p.loopOffsetY, LowBound::Inside);
        }
    } else {
        // Moving both edges away from the point also scales the size: 10 and 50 about 0 at 150
        // become 15 and 75, so the width grows from 40 to 60.
        out.x1 = out.x1 + (out.x1 - in.pointX) * zoomShare + in.dx;
        out.y1 = out.y1 + (out.y1 - in.pointY) * zoomShare + in.dy;
        // A rotated image has no second corner, so x2 and y2 are left alone.
        if (out.rule != PlacementRule::RotatedImage) {
            out.x2 = out.x2 + (out.x2 - in.pointX) * zoomShare + in.dx;
            out.y2 = out.y2 + (out.y2 - in.pointY) * zoomShare + in.dy;
        }
    }

    // The drawn bounds and corners.
    switch (out.rule) {
        case PlacementRule::Image:
        case PlacementRule::Shape:
            // The bounds are stored before the soft mode limits below, so they keep the full
            // position even where the returned rectangle is cut.
            p.drawnLeft = out.x1;
            p.drawnRight = out.x2;
            p.drawnTop = out.y1;
            p.drawnBottom = out.y2;
            break;
        case PlacementRule::RotatedImage:
        case PlacementRule::String:
            // These are the bounds of the unturned box, moved by the offset, scroll and wrap;
            // neither the angle nor the point zoom enters them.
            p.drawnLeft = boxLeft + in.dx + followX;
            p.drawnRight = p.drawnLeft + p.cellWidth * out.zoomX / kPercent;
            p.drawnTop = boxTop + in.dy + followY;
            p.drawnBottom = p.drawnTop + p.cellHeight * out.zoomY / kPercent;
            break;
        case PlacementRule::Corners: {
            // After a turn or a free move any corner may be the outermost, so the extremes are
            // searched. drawnCorners holds x at even and y at odd places.
            const auto [minX, maxX] = std::minmax_element(out.cornerX.begin(), out.cornerX.end());
            const auto [minY, maxY] = std::minmax_element(out.cornerY.begin(), out.cornerY.end());
            p.drawnLeft = *minX;
            p.drawnRight = *maxX;
            p.drawnTop = *minY;
            p.drawnBottom = *maxY;
            for (size_t k = 0; k < 4; ++k) {
                p.drawnCorners[2 * k] = out.cornerX[k];
                p.drawnCorners[2 * k + 1] = out.cornerY[k];
            }
            break;
        }
    }

    // Each edge is limited by itself, so a rectangle from -30000 to 100 becomes -20000 to 100 and
    // loses width. For a rotated image it is the centre that is limited.
    if (SoftModeFlag == 1 && out.rule != PlacementRule::Corners && out.rule != PlacementRule::String) {
        out.x1 = std::clamp(out.x1, -kSoftLimitX, kSoftLimitX);
        out.x2 = std::clamp(out.x2, -kSoftLimitX, kSoftLimitX);
        out.y1 = std::clamp(out.y1, -kSoftLimitY, kSoftLimitY);
        out.y2 = std::clamp(out.y2, -kSoftLimitY, kSoftLimitY);
    }
    if (out.rule == PlacementRule::Image) {
        const int scale = std::max(ScreenScale, 1);
        // The smaller and larger edges are taken because a negative zoom reverses them. An image
        // that starts exactly on the right or bottom edge still counts as on screen, and so does
        // one whose bottom edge is at -5, though a right edge at -5 does not. The other rules
        // leave onScreen as Placement sets it up.
        out.onScreen = !(std::min(out.x1, out.x2) > ScreenWidth / scale || std::min(out.y1, out.y2) > ScreenHeight / scale ||
                         std::max(out.x1, out.x2) < 0 || std::max(out.y1, out.y2) < kScreenTestTopMargin);
    }
    return out;
}
