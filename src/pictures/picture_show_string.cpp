// Showing a string picture: compiled text laid out by the picture's own text renderer (declared
// in picture.h).
#include <array>
#include <cstdint>
#include <string>

#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "state/screen_state.h"

namespace {

constexpr int32_t kFollowsMapFlag = 0x100;
constexpr int32_t kTiledFrameFlag = 0x200;

}  // namespace

void Picture::ShowString(int32_t x, int32_t y, int32_t newPattern, int32_t opacity, int32_t flags, int32_t frames,
                         int32_t zoomX, int32_t zoomY, int32_t angle, int32_t newAnchor, int32_t colorWord,
                         int32_t delay, bool relative, const std::string& text) {
    if (delay >= 1) {
        QueueDelayed({delay, kShowStringKind, x, y, newPattern, opacity, flags, frames, zoomX, zoomY, angle, newAnchor,
                      colorWord, relative ? 1 : 0},
                     text, kWatchShow);
        return;
    }
    erased = hidden = erasing = isShape = false;
    isString = true;
    shapeKind = kShapeKindImage;
    shapeFilled = 1;
    ReleaseImages();
    imageKind = kImageKindOrdinary;
    cut = 0;
    nearestSampling = CurrentScreenState.nextPictureSharp;

    double px = x, py = y;
    const bool follows = (flags & kFollowsMapFlag) != 0;
    FollowMapPoint(follows, relative, followsMap, px, py);
    followsMap = follows;
    tiledFrame = (flags & kTiledFrameFlag) != 0;

    textRenderer.instantFeed = 0;
    textRenderer.source = text;
    // The next layout restarts the feed.
    textRenderer.lastSource.clear();
    textRenderer.SetSourcePosition();

    // A string picture has no image: the one shown before may be released, and none of its
    // handles is kept.
    if (!cacheFileName.empty()) NoteImageUse(kImageLeft, number, cacheFileName);
    cacheFileName.clear();
    fileName.clear();
    graph = 0;
    shownGraph = 0;
    patternGraphs.clear();

    StepMoveTimer();
    TakeCurrentAsStarts(false, false);
    anchorStart = anchor;
    xTarget = relative ? px + xStart : px;
    yTarget = relative ? py + yStart : py;

    const bool colourGiven = SetShowTargets(newPattern, opacity, flags, zoomX, zoomY, angle, newAnchor, colorWord);

    // Always a first display: it fades in from the given place.
    StartFirstDisplay(px, py, colourGiven);
    anchorStart = anchor;

    framesLeft = framesTotal = frames;

    textRenderer.originX = static_cast<float>(xStart);
    textRenderer.originY = static_cast<float>(yStart);
    textRenderer.speed = CurrentScreenState.pictureTextSpeed;
    int width = 0, height = 0;
    textRenderer.Measure(width, height);
    cellWidth = cellWidthStart = width;
    cellHeight = cellHeightStart = height;
    loopOffsetX = loopOffsetY = 0;
}
