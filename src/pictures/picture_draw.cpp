/*
 * Draws the pictures of one number band, in list order. For each picture, PreparePictureFrame
 * turns the stored targets, starts and remaining frame counts into one PictureFrame: effects are
 * folded into zoom, angle, opacity and position first, then the placement, cell, alpha and
 * brightness are derived. Picture::Draw applies that frame to the platform's global draw state and
 * draws one pass, or a second additive one when colours brighten. Timed values count down: `left`
 * equal to the total gives the start, 0 gives the target. The blend, brightness and sampling state
 * is restored after each picture, the mask screen use only after the whole band.
 */
#include "pictures/picture_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "pictures/frame_change.h"
#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "pictures/picture_shapes.h"
#include "services/mask_screen.h"
#include "state/screen_state.h"

namespace {

constexpr int kFull = 255;
// Effect colours are packed components of 0..200 with 100 neutral; a step of the component is
// 2.55 steps of the brightness scale, doubled for every effect but the rising and falling flash.
constexpr int32_t kNeutralComponent = 100;
constexpr double kComponentScale = 2.55;
constexpr double kPercent = 100;
constexpr double kPercentFraction = 0.01;
// Games from this data version on turn images about their centre with two zooms; older ones with
// one.
constexpr int kTwoZoomRotationVersion = 230;
// From this data version on, pictures below the map take the darkening of the screen tone.
constexpr int kTonedMapPicturesVersion = 306;
constexpr int32_t kAnchorTopCentre = 5;
constexpr int32_t kAnchorBottomCentre = 6;

// The four number bands.
constexpr int kBandBehindMap = -2;
constexpr int kBandOverLowerTiles = -1;
constexpr int kBandBelowWindows = 0;
constexpr int kBandAboveAll = 1;
constexpr int32_t kBandLimit = 100000;

// The first component lies in bits 16 to 23 and anything above is ignored: 0x64C800 gives 100,
// 200, 0.
std::array<int32_t, 3> Unpack(int32_t packed) {
    return {(packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF};
}

// The colour the flash, rising flash, tint and blink effects add.
std::array<int32_t, 3> EffectColour(const Picture& p) {
    // Flash and rising flash are summed here first and added to the tint further down, so all of
    // them can act at once.
    std::array<double, 3> e{0, 0, 0};
    if (p.flashLeft > 0) {
        const std::array<int32_t, 3> c = Unpack(p.flashColor);
        // A count read from a save may be 0 while frames are left: taken as one frame.
        const int32_t frames = std::max(p.flashFrames, 1);
        // Strongest at the start and fading linearly: component 145 with 5 of 10 frames left adds
        // trunc(5.1 x 45 x 5 / 10) = 114. Components under 100 darken instead.
        for (size_t k = 0; k < 3; ++k)
            e[k] = std::trunc(2 * kComponentScale * (c[k] - kNeutralComponent) * p.flashLeft / frames);
    }
    if (p.pulseLeft > 0) {
        // The peak lies half way; a flash of one frame would put it at 0 and divide by it, so the
        // half period is one frame at least and such a flash shows at its peak.
        const int32_t half = std::max(p.pulseFrames / 2, 1);
        // A triangle over the period: with 10 frames, half is 5 and f is 0 at 10 left, 1 at 5 left
        // and 0.4 at 2 left.
        const double f = static_cast<double>(half - std::abs(int64_t{p.pulseLeft} - half)) / half;
        const std::array<int32_t, 3> c = Unpack(p.pulseColor);
        for (size_t k = 0; k < 3; ++k) e[k] = std::trunc(e[k] + kComponentScale * (c[k] - kNeutralComponent) * f);
    }
    const std::array<int32_t, 3> target = Unpack(p.tintTarget), start = Unpack(p.tintStart);
    std::array<double, 3> out{};
    for (size_t k = 0; k < 3; ++k) {
        // A finished tint stays at its target. While running from 100 to 200 with 3 of 4 frames
        // left, the component is 200 - 75 = 125.
        const double t = p.tintLeft < 1 ? target[k]
                                        : target[k] - static_cast<double>(target[k] - start[k]) * p.tintLeft /
                                                          std::max(p.tintFrames, 1);
        // The sum is not limited to a colour range here; PreparePictureFrame splits it into a
        // darkening and a brightening part.
        out[k] = std::trunc(2 * kComponentScale * (t - kNeutralComponent) + e[k]);
    }
    if (p.blinkPeriod > 0) {
        const std::array<int32_t, 3> c = Unpack(p.blinkColor);
        double share = 0;
        // Mode 0 swings back and forth: with period 10 the share is 1 at phase 0, 0 at phase 10
        // and 1 again at phase 20.
        if (p.blinkMode == 0) share = static_cast<double>(std::abs(int64_t{p.blinkPhase} - p.blinkPeriod)) / p.blinkPeriod;
        // Mode 1 only falls, from 1 at phase 0 to 0 at the period, and jumps back when the phase
        // restarts. Other modes add nothing.
        if (p.blinkMode == 1) share = static_cast<double>(int64_t{p.blinkPeriod} - p.blinkPhase) / p.blinkPeriod;
        if (p.blinkMode == 0 || p.blinkMode == 1)
            for (size_t k = 0; k < 3; ++k)
                out[k] = std::trunc(out[k] + 2 * kComponentScale * (c[k] - kNeutralComponent) * share);
    }
    return {TruncateToInt32(out[0]), TruncateToInt32(out[1]), TruncateToInt32(out[2])};
}

// target - (target - start) x left / frames, unrounded (frames below 1 count as 1).
double EffectValue(int32_t target, int32_t start, int32_t left, int32_t frames) {
    // The subtraction is done in 64 bits because target and start may lie at opposite ends of the
    // int32 range.
    return target - static_cast<double>(int64_t{target} - start) * left / std::max(frames, 1);
}

// The position offset of the offset and shake effects.
void Offset(const Picture& p, double& dx, double& dy) {
    dx = EffectValue(p.offsetXTarget, p.offsetXStart, p.offsetLeft, p.offsetFrames);
    dy = EffectValue(p.offsetYTarget, p.offsetYStart, p.offsetLeft, p.offsetFrames);
    if (p.shakeCount <= 0) return;
    // Odd counts push towards +shakeX, +shakeY and even ones the opposite way, so the direction
    // alternates as the count changes by one.
    const double sign = p.shakeCount % 2 == 1 ? 1 : -1;
    const double period = std::max(p.shakePeriod, 1), t = p.shakePhase;
    // Out during the first period, back during the second: with period 4 and shakeX 8 the offset
    // is 4 at phase 2, 8 at phase 4, 4 at phase 6 and 0 at phase 8.
    if (t < period) {
        dx += p.shakeX * t / period * sign;
        dy += p.shakeY * t / period * sign;
    } else {
        dx += (p.shakeX - p.shakeX * (t - period) / period) * sign;
        dy += (p.shakeY - p.shakeY * (t - period) / period) * sign;
    }
}

// The zoom about a point: the point and the percent.
void PointZoom(const Picture& p, int32_t& a, int32_t& b, int32_t& c) {
    a = 0;
    b = 0;
    c = 100;
    // At 100 percent on both ends the stored point has no effect, so the neutral values set above
    // are returned.
    if (p.pointZoomTarget == 100 && p.pointZoomStart == 100) return;
    if (p.pointZoomLeft < 1) {
        a = p.pointZoomXTarget;
        b = p.pointZoomYTarget;
        c = p.pointZoomTarget;
        return;
    }
    a = TruncateToInt32(EffectValue(p.pointZoomXTarget, p.pointZoomXStart, p.pointZoomLeft, p.pointZoomFrames));
    b = TruncateToInt32(EffectValue(p.pointZoomYTarget, p.pointZoomYStart, p.pointZoomLeft, p.pointZoomFrames));
    c = TruncateToInt32(EffectValue(p.pointZoomTarget, p.pointZoomStart, p.pointZoomLeft, p.pointZoomFrames));
}

// Integer division drops the fraction: base 155 with channel 128 gives 19840 / 255 = 77. The
// product is formed in 64 bits and clamped before narrowing.
int BrightnessOf(int64_t base, int64_t channel) {
    return static_cast<int>(std::clamp<int64_t>(base * channel / kFull, INT32_MIN, INT32_MAX));
}

// The draw state that a picture's draw changes, put back when it goes: blend mode none at 255,
// full brightness and, after a nearest-sampled picture, the game's sampling.
class PictureDrawState {
public:
    explicit PictureDrawState(bool nearest) : nearest_(nearest) {
        if (nearest_) platform::SetDrawSampling(platform::SamplingMode::Nearest);
    }
    // Runs on every way out of Picture::Draw once the state has been set, including the one where
    // the first pass drew nothing.
    ~PictureDrawState() {
        platform::SetDrawBlendMode(platform::BlendMode::None, kFull);
        platform::SetDrawBrightness(kFull, kFull, kFull);
        if (nearest_) platform::SetDrawSampling(static_cast<platform::SamplingMode>(DrawSamplingMode));
    }
    // A copy would restore the state a second time, possibly in the middle of another picture's
    // draw.
    PictureDrawState(const PictureDrawState&) = delete;
    PictureDrawState& operator=(const PictureDrawState&) = delete;

private:
    bool nearest_;
};

// A derived image of the cut rectangle of a cell, deleted when it goes.
class CutCell {
public:
    // Without a cut, the picture's own cell is used directly and derived_ stays -1.
    CutCell(const Picture& p, int32_t cell) : image_(cell) {
        if (p.cut == 0) return;
        derived_ = platform::MakeDerivedImage(cell, p.cutX, p.cutY, p.cutWidth, p.cutHeight);
        image_ = derived_;
    }
    ~CutCell() {
        // Only the derived image is owned here; the cell itself belongs to the picture and must
        // survive the draw.
        if (derived_ != -1) platform::DeleteImage(derived_);
    }
    CutCell(const CutCell&) = delete;
    CutCell& operator=(const CutCell&) = delete;
    int32_t Image() const { return image_; }

private:
    int32_t image_;
    int32_t derived_ = -1;
};

// One pass of an image picture; false when the placed rectangle is under one pixel (nothing is
// drawn then, in either pass).
bool DrawImagePass(const Picture& p, const PictureFrame& f, int32_t image) {
    const Placement& pl = f.placement;
    // Placements are in unscaled coordinates; each rule below multiplies by the screen scale
    // itself.
    const double s = std::max(ScreenScale, 1);
    const double c = f.pointZoom / kPercent;
    switch (pl.rule) {
        case PlacementRule::Corners:
            // The corners go in the order 0, 1, 3, 2, so the stored numbering cannot be handed
            // over straight.
            platform::DrawImageQuad(image, static_cast<float>(s * pl.cornerX[0]), static_cast<float>(s * pl.cornerY[0]),
                                    static_cast<float>(s * pl.cornerX[1]), static_cast<float>(s * pl.cornerY[1]),
                                    static_cast<float>(s * pl.cornerX[3]), static_cast<float>(s * pl.cornerY[3]),
                                    static_cast<float>(s * pl.cornerX[2]), static_cast<float>(s * pl.cornerY[2]),
                                    true);
            return true;
        case PlacementRule::Image:
            // The size is tested before scaling, so a width of 0.5 draws nothing even at a scale
            // that would make it a full pixel.
            if (std::abs(pl.x2 - pl.x1) < 1 || std::abs(pl.y2 - pl.y1) < 1) return false;
            platform::DrawImageStretched(image, TruncateToInt32(s * pl.x1), TruncateToInt32(s * pl.y1),
                                         TruncateToInt32(s * pl.x2), TruncateToInt32(s * pl.y2), true);
            return true;
        default:
            break;
    }
    if (TheBasicSettings.DataVersion() >= kTwoZoomRotationVersion) {
        // Percentages become a factor: zoom 150, screen scale 2 and point zoom 50 give 1.5 x 2 x
        // 0.5 = 1.5.
        const double scaleX = pl.zoomX * kPercentFraction * s * c;
        const double scaleY = pl.zoomY * kPercentFraction * s * c;
        double x = TruncateToInt32(s * pl.x1), y = TruncateToInt32(s * pl.y1);
        if (p.anchor == kAnchorTopCentre || p.anchor == kAnchorBottomCentre) {
            // Half the size at the target zoom, whereas scaleX and scaleY hold the current zoom.
            // Once the zoom has settled, the two halves below cancel but for rounding. On the way
            // they differ: at scale 1, width 100, target 200 and current zoom 100 shift x by 100 -
            // 50 = 50.
            const double u = p.cellWidth * f.zxT / 200 * c, v = p.cellHeight * f.zyT / 200 * c;
            x = TruncateToInt32(s * (pl.x1 + u) + std::trunc(-p.cellWidth * scaleX / 2));
            y = TruncateToInt32(s * (pl.y1 - v) + std::trunc(p.cellHeight * scaleY / 2));
        }
        platform::DrawImageRotatedAbout(image, x, y, p.cellWidth / 2, p.cellHeight / 2, scaleX, scaleY, pl.angle,
                                        true);
        return true;
    }
    // One zoom has to serve both axes: the horizontal one, unless it is exactly 100, then the
    // vertical one. 120 by 150 gives 120, 100 by 150 gives 150. Target and start choose
    // separately.
    const double zT = f.zxT == kPercent ? f.zyT : f.zxT;
    const double zS = f.zxS == kPercent ? f.zyS : f.zxS;
    const double cz = static_cast<double>(f.pointZoom);
    // Division by f.total is sound because PreparePictureFrame raises framesTotal to at least 1.
    const double scale = (cz * zT / kPercent + (cz * zS / kPercent - cz * zT / kPercent) * f.left / f.total) *
                         kPercentFraction * s;
    double x = pl.x1, y = pl.y1;
    if (p.anchor == kAnchorTopCentre || p.anchor == kAnchorBottomCentre) {
        // Unlike the branch above, only half the target size is added and nothing is truncated to
        // whole pixels.
        x += p.cellWidth * f.zxT / 200 * c;
        y -= p.cellHeight * f.zyT / 200 * c;
    }
    platform::DrawImageRotated(image, s * x, s * y, scale, pl.angle, true);
    return true;
}

// One pass of the picture by its kind; false when it drew nothing for being too small.
bool DrawPass(Picture& p, const PictureFrame& f, int32_t image) {
    // The shape flag wins: a picture with both flags set is drawn as a shape.
    if (p.isString && !p.isShape) {
        const double c = f.pointZoom / kPercent;
        if (p.erasing) {
            // A fading text takes angle and zoom straight from the frame's target values instead
            // of the interpolated placement.
            p.textRenderer.LayoutAndDraw(true, f.aT * kRadiansPerTenth, f.zxT * kPercentFraction * c,
                                         f.zyT * kPercentFraction * c);
        } else {
            p.textRenderer.LayoutAndDraw(true, f.placement.angle, f.placement.zoomX * kPercentFraction * c,
                                         f.placement.zoomY * kPercentFraction * c);
        }
        return true;
    }
    if (p.isShape) return DrawPictureShape(p, f.placement);
    return DrawImagePass(p, f, image);
}

// The bands join without gap or overlap: up to -100000, -99999 to -1, 0 to 99999, and 100000
// upwards. Each number belongs to exactly one.
bool InBand(int32_t number, int band) {
    switch (band) {
        case kBandBehindMap:
            return number <= -kBandLimit;
        case kBandOverLowerTiles:
            return number > -kBandLimit && number < 0;
        case kBandBelowWindows:
            return number >= 0 && number < kBandLimit;
        case kBandAboveAll:
            return number >= kBandLimit;
        default:
            return false;
    }
}

// The lowest number of a band (the list is searched from there).
int32_t BandStart(int band) {
    // Each result must be the lowest number InBand accepts for that band; a lower start would make
    // DrawPictures stop at a picture of the band before. An unknown band starts at the bottom and
    // then fails InBand at once.
    switch (band) {
        case kBandOverLowerTiles:
            return -kBandLimit + 1;
        case kBandBelowWindows:
            return 0;
        case kBandAboveAll:
            return kBandLimit;
        default:
            return INT32_MIN;
    }
}

}  // namespace

platform::BlendMode PictureBlendMode(int32_t blendMode) {
    switch (blendMode) {
        case 1:
            return platform::BlendMode::Add;
        case 2:
            return platform::BlendMode::Subtract;
        case 3:
            return platform::BlendMode::MultiplyAlpha;
        case 4:
            return platform::BlendMode::InvertedSource;
        // 0 and every unknown mode fall back to plain alpha blending.
        default:
            return platform::BlendMode::Alpha;
    }
}

PictureFrame PreparePictureFrame(Picture& p) {
    // `drawn` is set only at the very end, so each early return hands back a frame that
    // Picture::Draw skips.
    PictureFrame f;
    if (p.erased || p.hidden) return f;
    // Written back to the picture, since the total is a divisor throughout this function and in
    // the drawing passes.
    if (p.framesTotal <= 0) p.framesTotal = 1;
    // A negative count is taken as 0, which puts the picture at its targets.
    f.left = std::max(p.framesLeft, 0);
    f.total = p.framesTotal;
    if (p.erasing) {
        // The picture holds still while it fades out.
        p.xStart = p.xTarget;
        p.yStart = p.yTarget;
        p.zoomXStart = p.zoomXTarget;
        p.zoomYStart = p.zoomYTarget;
        p.angleStart = p.angleTarget;
        p.cornerXStart = p.cornerXTarget;
        p.cornerYStart = p.cornerYTarget;
    }
    PlacementInput in;
    in.left = f.left;
    in.total = f.total;
    in.xT = TruncateToInt32(p.xTarget);
    in.xS = TruncateToInt32(p.xStart);
    in.yT = TruncateToInt32(p.yTarget);
    in.yS = TruncateToInt32(p.yStart);
    for (size_t k = 0; k < 4; ++k) {
        in.qxT[k] = TruncateToInt32(p.cornerXTarget[k]);
        in.qxS[k] = TruncateToInt32(p.cornerXStart[k]);
        in.qyT[k] = TruncateToInt32(p.cornerYTarget[k]);
        in.qyS[k] = TruncateToInt32(p.cornerYStart[k]);
    }

    f.effectColour = EffectColour(p);
    Offset(p, in.dx, in.dy);
    PointZoom(p, in.pointX, in.pointY, in.pointZoom);
    f.pointZoom = in.pointZoom;
    f.zxT = p.zoomXTarget;
    f.zxS = p.zoomXStart;
    f.zyT = p.zoomYTarget;
    f.zyS = p.zoomYStart;
    if (p.zoomFactorActive) {
        const double fx =
            EffectValue(p.zoomFactorXTarget, p.zoomFactorXStart, p.zoomFactorLeft, p.zoomFactorFrames) / kPercent;
        const double fy =
            EffectValue(p.zoomFactorYTarget, p.zoomFactorYStart, p.zoomFactorLeft, p.zoomFactorFrames) / kPercent;
        // The factor scales both target and start, so a zoom in progress keeps running in
        // proportion: 150 percent turns 100 to 200 into 150 to 300.
        f.zxT *= fx;
        f.zxS *= fx;
        f.zyT *= fy;
        f.zyS *= fy;
    }
    if (p.pulseZoomPeriod != 0 && p.pulseZoomPhase >= 0) {
        const double w =
            static_cast<double>(p.pulseZoomPeriod - std::abs(int64_t{p.pulseZoomPhase} - p.pulseZoomPeriod));
        // w rises from 0 to the period and falls back to 0 at twice the period. With period 10,
        // pulseZoomX 30 and phase 5, 15 percentage points are added.
        const double x = p.pulseZoomX * w / p.pulseZoomPeriod, y = p.pulseZoomY * w / p.pulseZoomPeriod;
        f.zxT += x;
        f.zxS += x;
        f.zyT += y;
        f.zyS += y;
    }
    f.aT = p.angleTarget;
    f.aS = p.angleStart;
    f.opacityT = p.opacityTarget;
    f.opacityS = p.opacityStart;
    if (p.offsetsActive) {
        const double g = static_cast<double>(int64_t{p.angleOffsetTarget} - p.angleOffsetStart) * p.angleOffsetLeft /
                         std::max(p.angleOffsetFrames, 1);
        // The current offset goes onto both ends, leaving the running rotation unchanged: an
        // offset from 0 to 90 with 5 of 10 frames left adds 45 to each.
        f.aT = TruncateToInt32(f.aT + p.angleOffsetTarget - g);
        f.aS = TruncateToInt32(f.aS + p.angleOffsetTarget - g);
        const double o = static_cast<double>(int64_t{p.opacityOffsetTarget} - p.opacityOffsetStart) *
                         p.opacityOffsetLeft / std::max(p.opacityOffsetFrames, 1);
        f.opacityT = TruncateToInt32(p.opacityOffsetTarget - o + f.opacityT);
        f.opacityS = TruncateToInt32(p.opacityOffsetTarget - o + f.opacityS);
    }
    if (p.pivotActive) {
        // Uses the angle and zooms after all effects, so this block has to stay below those
        // adjustments.
        const double theta = Interpolate(f.aT, f.aS, f.left, f.total) * kRadiansPerTenth;
        const double zx = f.zxT + (f.zxS - f.zxT) * f.left / f.total;
        const double zy = f.zyT + (f.zyS - f.zyT) * f.left / f.total;
        const double a = EffectValue(p.pivotXTarget, p.pivotXStart, p.pivotLeft, p.pivotFrames);
        const double b = EffectValue(p.pivotYTarget, p.pivotYStart, p.pivotLeft, p.pivotFrames);
        // The pivot offset is scaled by the zoom and then rotated: pivot (10, 0) at zoom 200 and a
        // quarter turn shifts the picture by (0, 20).
        const int32_t px = TruncateToInt32((a * zx * std::cos(theta) - b * zy * std::sin(theta)) / kPercent);
        const int32_t py = TruncateToInt32((a * zx * std::sin(theta) + b * zy * std::cos(theta)) / kPercent);
        // Sums past the int32 range stop at its limit instead of wrapping to the other side of the
        // screen.
        auto add = [](int32_t& v, int32_t d) { v = SaturateToInt32(int64_t{v} + d); };
        add(in.xT, px);
        add(in.xS, px);
        add(in.yT, py);
        add(in.yS, py);
        // The corners have their own coordinates and need the same shift as the position.
        if (p.freeTransform)
            for (size_t k = 0; k < 4; ++k) {
                add(in.qxT[k], px);
                add(in.qxS[k], px);
                add(in.qyT[k], py);
                add(in.qyS[k], py);
            }
    }
    // Copied only now, so that the placement sees the zooms and angles with every effect included.
    in.zxT = f.zxT;
    in.zxS = f.zxS;
    in.zyT = f.zyT;
    in.zyS = f.zyS;
    in.aT = f.aT;
    in.aS = f.aS;
    f.placement = PlacePicture(p, in);

    if (!p.isString && !p.isShape) {
        const auto n = static_cast<uint32_t>(p.patternGraphs.size());
        auto shown = static_cast<uint32_t>(p.pattern);
        // A running animation replaces the fixed pattern; its value is held to the cell count as
        // well.
        if (p.animInterval > 0) shown = std::min(static_cast<uint32_t>(p.animPattern), n);
        // A pattern past the cells, or a negative one, shows the last cell.
        if (shown >= n) shown = n;
        // Patterns count from 1. With 4 cells, pattern 1 is cell 0, pattern 9 or -1 is cell 3, and
        // pattern 0 draws nothing. Without cells, shown is 0 too, so an empty list is never
        // indexed.
        if (shown < 1) return f;
        f.cell = shown - 1;
    }
    if (Interpolate(f.opacityT, f.opacityS, f.left, f.total) <= 0) return f;
    if (!f.placement.onScreen) return f;

    f.alpha = TruncateToInt32(f.opacityT + static_cast<double>(int64_t{f.opacityS} - f.opacityT) * f.left / f.total);
    // While erasing, framesLeft counts the fade, so the alpha falls from the target opacity to 0:
    // 200 with 3 of 10 frames left gives 60.
    if (p.erasing) f.alpha = TruncateToInt32(static_cast<double>(f.opacityT) * f.left / f.total);
    f.blend = PictureBlendMode(p.blendMode);
    const bool toned = p.number < 0 && TheBasicSettings.DataVersion() >= kTonedMapPicturesVersion;
    bool brightens = false;
    for (size_t k = 0; k < 3; ++k) {
        const int32_t tone = CurrentScreenState.toneCurrent[k];
        // Only a darkening tone counts: -100 lowers the base to 155, while a positive one leaves
        // it at 255.
        const int64_t base = toned && tone <= 0 ? kFull + tone : kFull;
        const int64_t colour = int64_t{Interpolate(p.colorTarget[k], p.colorStart[k], f.left, f.total)} +
                               f.effectColour[k];
        // Brightness cannot exceed 255, so a positive colour goes to the additive pass: +40 gives
        // brightness 255 and 40 added, -55 gives 200 and nothing added.
        f.brightness[k] = BrightnessOf(base, std::min<int64_t>(kFull, kFull + colour));
        f.additiveBrightness[k] = static_cast<int>(std::clamp<int64_t>(colour, 0, INT32_MAX));
        // Either end of the colour change being positive is enough, so the second pass can run
        // while the current colour adds nothing.
        if (int64_t{p.colorTarget[k]} + f.effectColour[k] > 0 || int64_t{p.colorStart[k]} + f.effectColour[k] > 0)
            brightens = true;
    }
    f.additivePass = brightens;
    f.drawn = true;
    return f;
}

void Picture::Draw(bool draw) {
    const PictureFrame f = PreparePictureFrame(*this);
    // With `draw` false the preparation has still run, including what it writes back to the
    // picture.
    if (!f.drawn || !draw) return;
    SetMaskScreenUse(maskScreenUse);
    const PictureDrawState restore(nearestSampling == 1);
    platform::SetDrawBlendMode(f.blend, f.alpha);
    platform::SetDrawBrightness(f.brightness[0], f.brightness[1], f.brightness[2]);
    // Declared after `restore` and kept for both passes, the derived image is deleted before the
    // draw state is put back.
    const CutCell cell(*this, isString || isShape ? -1 : patternGraphs[f.cell]);
    if (!DrawPass(*this, f, cell.Image())) return;
    if (!f.additivePass) return;
    // The same geometry is drawn again over the first pass, adding only the brightening part of
    // the colour.
    platform::SetDrawBrightness(f.additiveBrightness[0], f.additiveBrightness[1], f.additiveBrightness[2]);
    platform::SetDrawBlendMode(platform::BlendMode::Add, f.alpha);
    DrawPass(*this, f, cell.Image());
}

void DrawPictures(int band) {
    std::vector<Picture>& pictures = ActivePictures.pictures;
    for (auto i = static_cast<size_t>(ActivePictures.FindIndex(BandStart(band))); i < pictures.size(); ++i) {
        // The list is sorted by number, so the first picture outside the band ends the walk.
        if (!InBand(pictures[i].number, band)) break;
        pictures[i].Draw(true);
    }
    // Draw sets the mask screen use for each picture but does not put it back, so it is reset
    // here, even when the band is empty.
    SetMaskScreenUse(-1);
}
