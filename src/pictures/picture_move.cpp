// Changing a picture that is shown: moves by the anchor point or by corners, and erases (declared
// in picture.h).
#include <array>
#include <cstdint>

#include "core/run_values.h"
#include "pictures/frame_change.h"
#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"

namespace {

constexpr int32_t kBlendKeep = 0xF;
constexpr double kPercent = 100;
constexpr double kHalf = 0.5;

// The anchor point's offset from the top left of a cell of width x height at zoom fractions
// (zx, zy), unrounded.
std::array<double, 2> ScaledAnchorOffset(int32_t anchor, int32_t width, int32_t height, double zx, double zy) {
    const double w = width * zx, h = height * zy;
    switch (anchor) {
        case 1: return {w * kHalf, h * kHalf};
        case 2: return {0, h};
        case 3: return {w, 0};
        case 4: return {w, h};
        case 5: return {w * kHalf, 0};
        case 6: return {w * kHalf, h};
        default: return {0, 0};
    }
}

// The targets of a move other than the position, each unless it is the keep value; the zooms
// change together or not at all.
void SetMoveTargets(Picture& p, int32_t pattern, int32_t opacity, int32_t blend, int32_t zoomX, int32_t zoomY,
                    int32_t angle, int32_t colorWord) {
    if (pattern != kPictureKeepValue) p.pattern = pattern;
    if (opacity != kPictureKeepValue) p.opacityTarget = opacity;
    if (blend != kBlendKeep) p.blendMode = blend;
    if (angle != kPictureKeepValue) p.angleTarget = angle;
    if (zoomX != kPictureKeepValue && zoomY != kPictureKeepValue) {
        p.zoomXTarget = zoomX;
        p.zoomYTarget = zoomY;
    }
    p.SetColorTargetFromWord(colorWord);
}

}  // namespace

void Picture::Move(int32_t x, int32_t y, int32_t newPattern, int32_t opacity, int32_t blend, int32_t frames,
                   int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colorWord, int32_t delay, bool relative) {
    if (delay >= 1) {
        QueueDelayed({delay, kMoveKind, x, y, newPattern, opacity, blend, frames, zoomX, zoomY, angle, colorWord,
                      relative ? 1 : 0},
                     "", kWatchMove);
        return;
    }
    StepMoveTimer();
    TakeCurrentAsStarts(true, freeTransform);
    anchorStart = anchor;
    if (!freeTransform) {
        xTarget = relative ? x + xStart : x;
        yTarget = relative ? y + yStart : y;
    } else {
        ShiftCornerTargets(x, y, relative);
    }
    SetMoveTargets(*this, newPattern, opacity, blend, zoomX, zoomY, angle, colorWord);
    if (isString) {
        int width = 0, height = 0;
        textRenderer.Measure(width, height);
        cellWidth = width;
        cellHeight = height;
    } else if (!isShape && !CheckPattern()) {
        // The new targets are reached with what is left of the previous change.
        return;
    }
    framesLeft = framesTotal = frames;
}

void Picture::MoveFreeTransform(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                                int32_t y3, int32_t newPattern, int32_t opacity, int32_t blend, int32_t frames,
                                int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colorWord, int32_t delay,
                                bool relative) {
    if (delay >= 1) {
        QueueDelayed({delay, kMoveFreeTransformKind, x0, y0, x1, y1, x2, y2, x3, y3, newPattern, opacity, blend, frames,
                      zoomX, zoomY, angle, colorWord, relative ? 1 : 0},
                     "", kWatchMove);
        return;
    }
    if (isString || isShape) {
        Move(x0, y0, newPattern, opacity, blend, frames, zoomX, zoomY, angle, colorWord, delay, relative);
        return;
    }
    if (!freeTransform) {
        // The corners start as the box the picture stands in now: at game pixels, with the half
        // pixel that drawing at scale 1 adds to the far edges.
        const double s = ScreenScale == 1 ? kHalf : 0;
        const double zx = zoomXTarget / kPercent, zy = zoomYTarget / kPercent;
        const std::array<double, 2> offset = ScaledAnchorOffset(anchor, cellWidth, cellHeight, zx, zy);
        double left = xTarget - offset[0], top = yTarget - offset[1];
        double zoomXNow = zx, zoomYNow = zy;
        if (framesLeft != -1) {
            const std::array<double, 2> startOffset = ScaledAnchorOffset(
                anchorStart, cellWidthStart, cellHeightStart, zoomXStart / kPercent, zoomYStart / kPercent);
            left = CurrentValue(left, xStart - startOffset[0]);
            top = CurrentValue(top, yStart - startOffset[1]);
            zoomXNow = CurrentValue(zoomXTarget, zoomXStart) / kPercent;
            zoomYNow = CurrentValue(zoomYTarget, zoomYStart) / kPercent;
        }
        drawnLeft = TruncateToInt32(left);
        drawnTop = TruncateToInt32(top);
        drawnRight = TruncateToInt32(left + cellWidth * zoomXNow + s);
        drawnBottom = TruncateToInt32(top + cellHeight * zoomYNow + s);
        cornerXTarget = {drawnLeft, drawnRight, drawnLeft, drawnRight};
        cornerYTarget = {drawnTop, drawnTop, drawnBottom, drawnBottom};
        // They are the current corners: the starts of a running change as well.
        cornerXStart = cornerXTarget;
        cornerYStart = cornerYTarget;
    }
    StepMoveTimer();
    TakeCurrentAsStarts(true, true);
    anchorStart = anchor;
    const std::array<int32_t, 4> xs{x0, x1, x2, x3}, ys{y0, y1, y2, y3};
    for (size_t k = 0; k < xs.size(); ++k) {
        cornerXTarget[k] = relative ? xs[k] + cornerXStart[k] : xs[k];
        cornerYTarget[k] = relative ? ys[k] + cornerYStart[k] : ys[k];
    }
    SetMoveTargets(*this, newPattern, opacity, blend, zoomX, zoomY, angle, colorWord);
    // A refused pattern leaves the picture placed by its anchor point.
    if (!CheckPattern()) return;
    framesLeft = framesTotal = frames;
    freeTransform = true;
}

void Picture::Erase(int32_t frames, int32_t delay, int32_t colorWord) {
    if (delay >= 1) {
        QueueDelayed({delay, kEraseKind, frames, colorWord}, "", kWatchErase);
        return;
    }
    if (erasing) return;
    framesLeft = framesTotal = frames;
    colorStart = colorTarget;
    SetColorTargetFromWord(colorWord);
    erasing = true;
    if (frames <= 0) {
        // The image becomes a candidate for release, as when a fade ends.
        NoteImageUse(kImageLeftByPicture, number, fileName);
        ReleaseImages();
        erased = true;
        graph = 0;
        shownGraph = 0;
    }
}

void Picture::EraseNow() {
    NoteImageUse(kImageLeftByPicture, number, fileName);
    ReleaseImages();
    erased = true;
    hidden = true;
    shownGraph = 0;
    graph = 0;
}
