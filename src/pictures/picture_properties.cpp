#include "pictures/picture_properties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "data/basic_settings.h"
#include "map/game_map_state.h"
#include "pictures/frame_change.h"
#include "pictures/picture.h"
#include "pictures/picture_commands.h"
#include "pictures/picture_placement.h"
#include "platform/movie.h"
#include "services/input_state.h"

namespace {

// Games from this data version on test a turned picture, or one placed by corners, against its
// turned outline; older ones against its drawn box.
constexpr int kOutlineTestVersion = 230;
// The angles seen from a point inside a polygon sum to a full turn; this much less still counts.
constexpr double kInsideAngleSum = 6.233185307;
constexpr int32_t kQuarterPixels = 4;
constexpr int32_t kCornerCount = 4;
// A stopped movie this close to its end (ms) reports its length.
constexpr int64_t kMovieEndSlackMs = 24;
constexpr int64_t kMicrosecondsPerMs = 1000;

struct Point {
    double x = 0, y = 0;
};

// The angle between P and Q seen from m, each distance truncated to whole pixels first. A point
// within a pixel of a corner has no angle to measure: it lies on the outline, and is counted as
// over the picture (as the box test counts its border), by an infinite angle.
double AngleBetween(Point p, Point q, Point m) {
    const double ux = p.x - m.x, uy = p.y - m.y, vx = q.x - m.x, vy = q.y - m.y;
    const double lu = std::trunc(std::hypot(ux, uy)), lv = std::trunc(std::hypot(vx, vy));
    if (lu == 0 || lv == 0) return std::numeric_limits<double>::infinity();
    return std::acos(std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0));
}

// Whether m lies inside the polygon: the angles between its consecutive corners, seen from m, sum
// to a full turn.
template <size_t N>
bool InsideByAngles(const std::array<Point, N>& corners, Point m) {
    double sum = 0;
    for (size_t i = 0; i < N; ++i) sum += AngleBetween(corners[i], corners[(i + 1) % N], m);
    return sum > kInsideAngleSum;
}

bool MouseOver(Picture& p) {
    if (p.erased) return false;
    p.Draw(false);
    const Point m{static_cast<double>(TheInputState.mouseX), static_cast<double>(TheInputState.mouseY)};
    const int64_t angleOffset =
        p.angleOffsetTarget - (int64_t{p.angleOffsetTarget} - p.angleOffsetStart) * p.angleOffsetLeft /
                                  std::max(p.angleOffsetFrames, 1);
    const double theta = p.CurrentIntValue(p.angleTarget, p.angleStart) * kRadiansPerTenth +
                         static_cast<double>(angleOffset) * kRadiansPerTenth;
    if (TheBasicSettings.DataVersion() >= kOutlineTestVersion && !p.isShape && (p.freeTransform || theta != 0)) {
        if (p.freeTransform) {
            const auto& c = p.drawnCorners;
            // The quadrilateral runs corner 0, 1, 3, 2 (top left, top right, bottom right, bottom left).
            const Point q[] = {{c[0], c[1]}, {c[2], c[3]}, {c[6], c[7]}, {c[4], c[5]}};
            const std::array<std::array<Point, 3>, 4> triangles = {{
                {q[0], q[2], q[3]},
                {q[0], q[1], q[2]},
                {q[1], q[2], q[3]},
                {q[3], q[0], q[1]},
            }};
            return std::any_of(triangles.begin(), triangles.end(),
                               [&](const std::array<Point, 3>& t) { return InsideByAngles(t, m); });
        }
        const double cx = std::trunc((p.drawnLeft + p.drawnRight) * 0.5);
        const double cy = std::trunc((p.drawnTop + p.drawnBottom) * 0.5);
        const double cosine = std::cos(theta), sine = std::sin(theta);
        const Point box[] = {{p.drawnLeft, p.drawnTop},
                             {p.drawnRight, p.drawnTop},
                             {p.drawnRight, p.drawnBottom},
                             {p.drawnLeft, p.drawnBottom}};
        std::array<Point, 4> turned{};
        for (size_t i = 0; i < turned.size(); ++i) {
            const double u = box[i].x - cx, v = box[i].y - cy;
            turned[i] = {cx + u * cosine - v * sine, cy + u * sine + v * cosine};
        }
        return InsideByAngles(turned, m);
    }
    double left = std::min(p.drawnLeft, p.drawnRight), right = std::max(p.drawnLeft, p.drawnRight);
    double top = std::min(p.drawnTop, p.drawnBottom), bottom = std::max(p.drawnTop, p.drawnBottom);
    if (p.freeTransform) {
        left = right = std::trunc(p.drawnCorners[0]);
        top = bottom = std::trunc(p.drawnCorners[1]);
        for (size_t k = 1; k < kCornerCount; ++k) {
            left = std::min(left, std::trunc(p.drawnCorners[2 * k]));
            right = std::max(right, std::trunc(p.drawnCorners[2 * k]));
            top = std::min(top, std::trunc(p.drawnCorners[2 * k + 1]));
            bottom = std::max(bottom, std::trunc(p.drawnCorners[2 * k + 1]));
        }
    }
    return m.x >= left && m.x <= right && m.y >= top && m.y <= bottom;
}

// The mean of the four current corner values, each added to the running sum and truncated.
int64_t CornerMean(const Picture& p, const std::array<double, 4>& target, const std::array<double, 4>& start) {
    int64_t sum = 0;
    for (size_t k = 0; k < kCornerCount; ++k)
        sum = TruncateToInt32(p.CurrentValue(target[k], start[k]) + static_cast<double>(sum));
    return sum / kCornerCount;
}

// A stopped movie within kMovieEndSlackMs of its end reports its length; otherwise its position.
int32_t MovieTime(const Picture& p, bool length) {
    const int64_t frameUs = std::max<int64_t>(platform::GetMovieFrameDurationUs(p.graph), 1);
    const int64_t frames = platform::GetMovieFrameCount(p.graph);
    // In double: a frame count and a duration from a file may pass 2^63 when multiplied.
    const int64_t total =
        static_cast<int64_t>(std::clamp(static_cast<double>(frames) * static_cast<double>(frameUs) / kMicrosecondsPerMs,
                                        static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    if (length) return static_cast<int32_t>(total);
    const int64_t position = platform::GetMoviePositionMs(p.graph);
    if (p.moviePlaying == 0 && total > 0 && total - position <= kMovieEndSlackMs) return static_cast<int32_t>(total);
    return SaturateToInt32(position);
}

}  // namespace

int32_t Picture::GetProperty(int32_t index) {
    const int32_t mapX = followsMap ? CurrentMap.displayX / kQuarterPixels : 0;
    const int32_t mapY = followsMap ? CurrentMap.displayY / kQuarterPixels : 0;
    switch (index) {
        case kPicturePropertyX:
            if (freeTransform)
                return SaturateToInt32(CornerMean(*this, cornerXTarget, cornerXStart) + loopOffsetX - mapX);
            return TruncateToInt32(CurrentValue(xTarget, xStart) - mapX + loopOffsetX);
        case kPicturePropertyY:
            if (freeTransform)
                return SaturateToInt32(CornerMean(*this, cornerYTarget, cornerYStart) + loopOffsetY - mapY);
            return TruncateToInt32(CurrentValue(yTarget, yStart) - mapY + loopOffsetY);
        case kPicturePropertyWidth:
            return isShape ? TruncateToInt32(divX * zoomXTarget / 100) : cellWidth;
        case kPicturePropertyHeight:
            return isShape ? TruncateToInt32(divY * zoomYTarget / 100) : cellHeight;
        case kPicturePropertyPattern:
            return pattern;
        case kPicturePropertyOpacity:
            return CurrentIntValue(opacityTarget, opacityStart);
        case kPicturePropertyAngle:
            return CurrentIntValue(angleTarget, angleStart);
        case kPicturePropertyZoom: {
            const double zoomX = CurrentValue(zoomXTarget, zoomXStart);
            return TruncateToInt32(zoomX == 100 ? CurrentValue(zoomYTarget, zoomYStart) : zoomX);
        }
        case kPicturePropertyMouseOver:
            return MouseOver(*this) ? 1 : 0;
        case kPicturePropertyShown:
            if (erased) return 0;
            if (erasing) return framesLeft > 0 ? 1 : 0;
            return 1;
        case kPicturePropertyTextFinished:
            if (!isString) return kPicturePropertyNone;
            return textRenderer.IsFinished() ? 1 : 0;
        case kPicturePropertyZoomX:
            return TruncateToInt32(CurrentValue(zoomXTarget, zoomXStart));
        case kPicturePropertyZoomY:
            return TruncateToInt32(CurrentValue(zoomYTarget, zoomYStart));
        case kPicturePropertyMoviePosition:
            return MovieTime(*this, false);
        case kPicturePropertyMovieLength:
            return MovieTime(*this, true);
        default:
            break;
    }
    if (index < kPicturePropertyCorner1X || index > kPicturePropertyCorner4Y || !freeTransform)
        return kPicturePropertyNone;
    const auto k = static_cast<size_t>((index - kPicturePropertyCorner1X) / 2);
    if ((index - kPicturePropertyCorner1X) % 2 == 0) return TruncateToInt32(CurrentValue(cornerXTarget[k], cornerXStart[k]) - mapX);
    return TruncateToInt32(CurrentValue(cornerYTarget[k], cornerYStart[k]) - mapY);
}

int32_t GetPicturePropertyByNumber(int32_t number, int32_t property) {
    PictureList& list = ActivePictures;
    const int32_t i = list.FindIndex(number);
    list.walkIndex = i;
    if (i < 0 || static_cast<size_t>(i) >= list.pictures.size() || list.pictures[static_cast<size_t>(i)].number != number)
        return property == kPicturePropertyShown ? 0 : kPicturePropertyNone;
    return list.pictures[static_cast<size_t>(i)].GetProperty(property);
}
