// A picture's effects, its image filters on a private copy of its image, and the reload of the
// pictures that show one file (declared in picture.h and picture_list.h).
#include <algorithm>

#include "core/run_values.h"
#include "pictures/frame_change.h"
#include "pictures/picture.h"
#include "pictures/picture_private_images.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "services/game_ini.h"
#include "state/screen_state.h"

namespace {

// Effect colours are given as -200..200 per component (0 neutral) and stored as 0..200 (100
// neutral), packed R x 65536 + G x 256 + B.
constexpr int32_t kEffectColorMax = 200;
constexpr int32_t kEffectColorNeutral = 100;
constexpr int32_t kPackRed = 65536;
constexpr int32_t kPackGreen = 256;
// Frame counts of 2 or more are divided by FrameTimeFactor, so that counters stepped once per
// update last that many frames.
constexpr int kDividedFramesFrom = 2;
// The cells of a frame picture (its divX and divY are its size in pixels).
constexpr int32_t kFrameCells = 3;
// Filter entries: {kind, p1, p2, p3, p4}.
constexpr size_t kFilterEntrySize = 5;
// The kit's filters: hue mode, blur windows and strengths, levels.
constexpr int kHueRelative = 0;
constexpr int kHueAbsolute = 1;
constexpr int32_t kFullTurn = 360;
constexpr int32_t kHalfTurn = 180;
constexpr int32_t kNarrowBlurUpTo = 7;
constexpr int32_t kMiddleBlurUpTo = 11;
constexpr int kNarrowBlurWidth = 8;
constexpr int kMiddleBlurWidth = 16;
constexpr int kWideBlurWidth = 32;
constexpr int32_t kMaxBlurLevel = 16;
constexpr int64_t kBlurStrengthScale = 10;
constexpr int32_t kMaxLevel = 255;
constexpr int kNeutralGamma = 100;

int32_t EffectColorComponent(int value) {
    return std::clamp(value / 2 + kEffectColorNeutral, 0, kEffectColorMax);
}

int32_t PackEffectColor(int a, int b, int c) {
    return EffectColorComponent(a) * kPackRed + EffectColorComponent(b) * kPackGreen + EffectColorComponent(c);
}

std::array<int32_t, 3> UnpackEffectColor(int32_t packed) {
    return {packed / kPackRed, packed / kPackGreen % 256, packed % 256};
}

// A change of one effect value toward `value`: its start becomes the value shown now.
void Retarget(int32_t& target, int32_t& start, int32_t value, int32_t left, int32_t frames) {
    start = Interpolate(target, start, left, frames);
    target = value;
}

// A relative hue within one turn, the remainder keeping the sign of the dividend.
int32_t RelativeHue(int32_t hue) {
    return (hue % kFullTurn + kHalfTurn) % kFullTurn - kHalfTurn;
}

}  // namespace

void Picture::SetEffect(int kind, int a, int b, int c, int frames) {
    if (frames >= kDividedFramesFrom) frames /= std::max(FrameTimeFactor, 1);
    switch (kind) {
        case kEffectFlash:
            flashColor = PackEffectColor(a, b, c);
            flashFrames = flashLeft = frames;
            break;
        case kEffectTint: {
            const std::array<int32_t, 3> target = UnpackEffectColor(tintTarget);
            const std::array<int32_t, 3> start = UnpackEffectColor(tintStart);
            std::array<int32_t, 3> now{};
            for (size_t i = 0; i < now.size(); ++i)
                now[i] = std::clamp(Interpolate(target[i], start[i], tintLeft, tintFrames), 0, kEffectColorMax);
            tintStart = now[0] * kPackRed + now[1] * kPackGreen + now[2];
            tintTarget = PackEffectColor(a, b, c);
            tintFrames = tintLeft = frames;
            break;
        }
        case kEffectOffset:
            Retarget(offsetXTarget, offsetXStart, a, offsetLeft, offsetFrames);
            Retarget(offsetYTarget, offsetYStart, b, offsetLeft, offsetFrames);
            offsetFrames = offsetLeft = frames;
            break;
        case kEffectShake:
            shakeX = a;
            shakeY = b;
            shakeCount = c;
            shakePeriod = std::max(frames, 1);
            shakePhase = SaturateToInt32(2 * int64_t{shakePeriod});
            break;
        case kEffectPointZoom: {
            const int32_t zoomNow = Interpolate(pointZoomTarget, pointZoomStart, pointZoomLeft, pointZoomFrames);
            if (zoomNow == 100) {
                pointZoomXStart = a;
                pointZoomYStart = b;
            } else {
                pointZoomXStart = Interpolate(pointZoomXTarget, pointZoomXStart, pointZoomLeft, pointZoomFrames);
                pointZoomYStart = Interpolate(pointZoomYTarget, pointZoomYStart, pointZoomLeft, pointZoomFrames);
            }
            pointZoomStart = zoomNow;
            pointZoomXTarget = a;
            pointZoomYTarget = b;
            pointZoomTarget = c;
            pointZoomFrames = pointZoomLeft = frames;
            break;
        }
        case kEffectBlinkUpDown:
        case kEffectBlinkRamp:
            blinkColor = PackEffectColor(a, b, c);
            blinkPeriod = frames;
            blinkPhase = 0;
            blinkMode = kind == kEffectBlinkUpDown ? 0 : 1;
            break;
        case kEffectPulseZoom:
            pulseZoomX = a;
            pulseZoomY = b;
            pulseZoomPause = c;
            pulseZoomPeriod = frames;
            pulseZoomPhase = SaturateToInt32(2 * int64_t{frames});
            break;
        case kEffectAnimateOnce:
        case kEffectAnimateLoop:
        case kEffectAnimateBackAndForth:
            animFirst = a;
            animLast = b;
            animInterval = animCountdown = frames;
            animPattern = a;
            animMode = kind - kEffectAnimateOnce;
            break;
        case kEffectPivot:
            Retarget(pivotXTarget, pivotXStart, a, pivotLeft, pivotFrames);
            Retarget(pivotYTarget, pivotYStart, b, pivotLeft, pivotFrames);
            pivotFrames = pivotLeft = frames;
            break;
        case kEffectZoomFactor:
            Retarget(zoomFactorXTarget, zoomFactorXStart, a, zoomFactorLeft, zoomFactorFrames);
            Retarget(zoomFactorYTarget, zoomFactorYStart, b, zoomFactorLeft, zoomFactorFrames);
            zoomFactorFrames = zoomFactorLeft = frames;
            break;
        case kEffectAngleOffset:
            Retarget(angleOffsetTarget, angleOffsetStart, a, angleOffsetLeft, angleOffsetFrames);
            angleOffsetFrames = angleOffsetLeft = frames;
            break;
        case kEffectOpacityOffset:
            Retarget(opacityOffsetTarget, opacityOffsetStart, a, opacityOffsetLeft, opacityOffsetFrames);
            opacityOffsetFrames = opacityOffsetLeft = frames;
            break;
        case kEffectPulseFlash:
            pulseColor = PackEffectColor(a, b, c);
            pulseFrames = pulseLeft = frames;
            break;
        case kEffectMovieSpeed:
            if (a > 0) {
                platform::SetMovieSpeed(graph, a * kMovieSpeedPerPercent);
                platform::PlayMovie(graph, platform::MovieEnd::Stop);
                movieSpeed = a;
                moviePlaying = 1;
            } else {
                platform::PauseMovie(graph);
                movieSpeed = 0;
                moviePlaying = 0;
            }
            break;
        case kEffectMovieSeek:
            platform::SeekMovie(graph, a);
            moviePosition = a;
            break;
        case kEffectMovieVolume:
            platform::SetMovieVolume(graph, CorrectedMovieVolume(a));
            movieVolume = a;
            break;
        case kEffectFilterHsbRelative:
        case kEffectFilterHsbAbsolute:
        case kEffectFilterBlur:
        case kEffectFilterInvert:
        case kEffectFilterLevels: {
            if (isString || shapeKind >= 0 || isMovie == 1) break;
            std::vector<int32_t> filter{kind - kEffectFilterHsbRelative, a, b, c, frames};
            filters.push_back(filter);
            ApplyFilter(filter);
            break;
        }
        case kEffectReset: {
            static const Picture kFresh;
            flashColor = kFresh.flashColor;
            flashFrames = kFresh.flashFrames;
            flashLeft = kFresh.flashLeft;
            pulseColor = kFresh.pulseColor;
            pulseFrames = kFresh.pulseFrames;
            pulseLeft = kFresh.pulseLeft;
            tintTarget = kFresh.tintTarget;
            tintStart = kFresh.tintStart;
            tintFrames = kFresh.tintFrames;
            tintLeft = kFresh.tintLeft;
            offsetXTarget = kFresh.offsetXTarget;
            offsetXStart = kFresh.offsetXStart;
            offsetYTarget = kFresh.offsetYTarget;
            offsetYStart = kFresh.offsetYStart;
            offsetFrames = kFresh.offsetFrames;
            offsetLeft = kFresh.offsetLeft;
            shakeX = kFresh.shakeX;
            shakeY = kFresh.shakeY;
            shakeCount = kFresh.shakeCount;
            shakePeriod = kFresh.shakePeriod;
            shakePhase = kFresh.shakePhase;
            pointZoomXTarget = kFresh.pointZoomXTarget;
            pointZoomXStart = kFresh.pointZoomXStart;
            pointZoomYTarget = kFresh.pointZoomYTarget;
            pointZoomYStart = kFresh.pointZoomYStart;
            pointZoomTarget = kFresh.pointZoomTarget;
            pointZoomStart = kFresh.pointZoomStart;
            pointZoomFrames = kFresh.pointZoomFrames;
            pointZoomLeft = kFresh.pointZoomLeft;
            blinkColor = kFresh.blinkColor;
            blinkPeriod = kFresh.blinkPeriod;
            blinkPhase = kFresh.blinkPhase;
            blinkMode = kFresh.blinkMode;
            pulseZoomX = kFresh.pulseZoomX;
            pulseZoomY = kFresh.pulseZoomY;
            pulseZoomPhase = kFresh.pulseZoomPhase;
            pulseZoomPeriod = kFresh.pulseZoomPeriod;
            pulseZoomPause = kFresh.pulseZoomPause;
            animFirst = kFresh.animFirst;
            animLast = kFresh.animLast;
            animCountdown = kFresh.animCountdown;
            animInterval = kFresh.animInterval;
            animMode = kFresh.animMode;
            animPattern = kFresh.animPattern;
            pivotXTarget = kFresh.pivotXTarget;
            pivotXStart = kFresh.pivotXStart;
            pivotYTarget = kFresh.pivotYTarget;
            pivotYStart = kFresh.pivotYStart;
            pivotFrames = kFresh.pivotFrames;
            pivotLeft = kFresh.pivotLeft;
            zoomFactorXTarget = kFresh.zoomFactorXTarget;
            zoomFactorXStart = kFresh.zoomFactorXStart;
            zoomFactorYTarget = kFresh.zoomFactorYTarget;
            zoomFactorYStart = kFresh.zoomFactorYStart;
            zoomFactorFrames = kFresh.zoomFactorFrames;
            zoomFactorLeft = kFresh.zoomFactorLeft;
            angleOffsetTarget = kFresh.angleOffsetTarget;
            angleOffsetStart = kFresh.angleOffsetStart;
            angleOffsetFrames = kFresh.angleOffsetFrames;
            angleOffsetLeft = kFresh.angleOffsetLeft;
            opacityOffsetTarget = kFresh.opacityOffsetTarget;
            opacityOffsetStart = kFresh.opacityOffsetStart;
            opacityOffsetFrames = kFresh.opacityOffsetFrames;
            opacityOffsetLeft = kFresh.opacityOffsetLeft;
            zoomFactorActive = offsetsActive = pivotActive = false;
            break;
        }
        case kEffectRemoveFilters:
            if (privateGraph != -1) ReleaseImages();
            // Cells come back from the whole image when the picture has none (a frame picture is
            // cut 3 x 3: its divX and divY are its size).
            if (patternGraphs.empty() && platform::IsImage(graph))
                patternGraphs = CutPictureCells(graph, isShape ? kFrameCells : divX, isShape ? kFrameCells : divY,
                                                cellWidth, cellHeight);
            break;
        default:
            // The copies to a range (15, 16) belong to the list; other kinds are no effect.
            break;
    }
}

void Picture::MakePrivateImage() {
    if (privateGraph != -1) return;
    const int32_t across = isShape ? kFrameCells : divX;
    const int32_t down = isShape ? kFrameCells : divY;
    // The copy holds the image's pixels, a handle of its own and one per cell. Past what the copies
    // may hold together the picture keeps drawing the shared image, as when no copy can be made.
    const int64_t pixels = int64_t{std::max(imageWidth, 0)} * std::max(imageHeight, 0);
    if (!PrivateCopyFits(pixels, 1 + (cut != 0 ? 1 : PictureCellCount(across, down)))) {
        RefusePrivateCopy(fileName);
        return;
    }
    if (SoftModeFlag == 0) {
        const int32_t copy = CopyPictureImage(graph, imageWidth, imageHeight, true);
        // Without a copy the picture keeps drawing the shared image, which no filter touches.
        if (copy == -1) return;
        privateGraph = copy;
        sharedGraph = graph;
        sharedPatternGraphs = patternGraphs;
        graph = privateGraph;
    } else {
        // An ordinary image is its file's copy; a movie's is a still of its frame, as any other
        // picture's (a movie opened again for each copy would hold a decoder of its own).
        if (imageKind < 1 && shapeKind < 0 && isMovie != 1) {
            sharedGraph = graph;
            sharedPatternGraphs = patternGraphs;
            if (LoadPrivateImage(across, down, fileName)) {
                privateGraph = graph;
                NotePrivateCopy(privateGraph, patternGraphs);
                return;
            }
            // No copy of the file (it is gone, or it grew past the room): copied from the shared
            // image like any other picture.
        }
        const int32_t copy = CopyPictureImage(graph, imageWidth, imageHeight, false);
        if (copy == -1) {
            sharedGraph = -1;
            return;
        }
        privateGraph = copy;
        sharedGraph = graph;
        // The cells belong to the cache (or the screenshot's entry): kept to return to, never
        // deleted here.
        sharedPatternGraphs = patternGraphs;
        graph = privateGraph;
    }
    patternGraphs = cut != 0 ? CutPictureCells(graph, 1, 1, imageWidth, imageHeight)
                             : CutPictureCells(graph, across, down, cellWidth, cellHeight);
    NotePrivateCopy(privateGraph, patternGraphs);
}

void Picture::ReapplyFilters() {
    // Walked over a copy, should a failed copy give up the list on the way.
    const std::vector<std::vector<int32_t>> entries = filters;
    for (const std::vector<int32_t>& filter : entries) ApplyFilter(filter);
}

void Picture::ApplyFilter(const std::vector<int32_t>& filter) {
    if (shapeKind >= 0 || isString) return;
    // Entries are formed here or read from saves; a short one is no filter.
    if (filter.size() < kFilterEntrySize) return;
    MakePrivateImage();
    if (privateGraph == -1) return;
    const int32_t p1 = filter[1], p2 = filter[2], p3 = filter[3], p4 = filter[4];
    switch (filter[0]) {
        case kPictureFilterHsbRelative:
            platform::FilterHsb(graph, kHueRelative, RelativeHue(p1), p2, p3);
            break;
        case kPictureFilterHsbAbsolute:
            platform::FilterHsb(graph, kHueAbsolute, p1, p2, p3);
            break;
        case kPictureFilterBlur: {
            const int width = p1 <= kNarrowBlurUpTo   ? kNarrowBlurWidth
                              : p1 <= kMiddleBlurUpTo ? kMiddleBlurWidth
                                                      : kWideBlurWidth;
            // 64 bits: p1 + 1 overflows for the largest p1.
            const int64_t strength = int64_t{std::clamp(p1, 0, kMaxBlurLevel)} * (int64_t{p1} + 1) * kBlurStrengthScale;
            platform::FilterGaussBlur(graph, width, SaturateToInt32(strength));
            break;
        }
        case kPictureFilterInvert:
            platform::FilterInvert(graph);
            break;
        case kPictureFilterLevels:
            platform::FilterLevels(graph, std::clamp(p1, 0, kMaxLevel), std::clamp(p2, 0, kMaxLevel), kNeutralGamma,
                                   std::clamp(p3, 0, kMaxLevel), std::clamp(p4, 0, kMaxLevel));
            break;
        default:
            // Kind 4 and unknown kinds filter nothing; the private copy stays made.
            break;
    }
}

void Picture::ReleaseImages() {
    if (privateGraph == -1) return;
    DeletePrivateCopy(privateGraph, patternGraphs);
    graph = sharedGraph;
    patternGraphs = sharedPatternGraphs;
    privateGraph = -1;
    sharedGraph = -1;
    filters.clear();
}

void Picture::SplitPatterns() {
    if (imageKind < kImageKindMapScreenshot) return;
    if (imageKind == kImageKindMapScreenshot) graph = CurrentScreenState.mapCaptureGraph;
    if (imageKind == kImageKindScreenshot) graph = CurrentScreenState.fullCaptureGraph;
    // The old cells went with the graphics device.
    patternGraphs = CutPictureCells(graph, divX, divY, cellWidth, cellHeight);
}

