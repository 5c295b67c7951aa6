// The map's display position and its effects: display moves (bounded by the map, or wrapping on
// a looping map), the scroll command's glide, the screen shake and the zoom.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "map/game_map_state.h"
#include "map/map_arithmetic.h"

namespace {

// A scroll at this speed arrives at once.
constexpr int32_t kInstantScrollSpeed = 8;
// The instant scroll's step is bounded so that a step stays a 32-bit number.
constexpr int64_t kInstantScrollLimit = 2000000000;
// Shake values are in 128ths of the amplitude; the offset scales them by the tile size / 2048.
constexpr int64_t kShakeUnitsPerAmplitude = 128;
constexpr int64_t kShakeOffsetDivisor = 2048;
constexpr int64_t kShakeStepScale = 64;
constexpr int64_t kShakeStepDivisor = 10;

// 2^e truncated, as a 32-bit value (saturated; below 1 for negative exponents, so 0).
int32_t PowerOfTwo(double e) {
    // The cap at 4e18 comes before the cast because converting a double beyond the 64-bit range is
    // undefined. An exponent of 31 gives 2147483648, which saturates to 2147483647.
    return SaturateInt32(static_cast<int64_t>(std::min(std::pow(2.0, e), 4e18)));
}

// Screen pixels divided by the scale, which counts as at least 1 so that a zero scale cannot
// divide by zero.
int64_t ScreenSpan(int screenSize) {
    return screenSize / std::max(ScreenScale, 1);
}

// References into the map state, so that one update routine serves both axes and writes its
// results straight back.
struct ShakeAxis {
    int32_t& amplitude;
    int32_t& speed;
    int32_t& frames;
    int32_t& value;
    int32_t& dir;
};

// Moves one axis back and forth around 0. An axis whose frames have run out keeps moving until its
// value is back at 0, and only then rests.
void UpdateShakeAxis(ShakeAxis axis) {
    if (axis.frames <= 0 && axis.value == 0) return;
    // Speed x amplitude x 64 passes 32 bits for ordinary settings and, with exponents that
    // nothing bounds, even 64 bits: the step is computed in 128 bits and then saturated.
    const __int128 product = static_cast<__int128>(axis.speed) * axis.amplitude * axis.dir * kShakeStepScale;
    // With speed 8, amplitude 16, direction 1 and a frame factor of 16, the step is 8 x 16 x 64 =
    // 8192, then 512, then 51.
    const __int128 scaled = product / std::max(FrameTimeFactor, 1) / kShakeStepDivisor;
    const int64_t step = SaturateInt32(static_cast<int64_t>(
        std::clamp<__int128>(scaled, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max())));
    const int64_t value = axis.value;
    // value x (value + step) > 0: both non-zero with the same sign.
    const int64_t next = value + step;
    // While more than one frame is left the value may cross zero freely. After that, a step that
    // would reach or cross zero ends the swing at exactly 0, so the picture does not stop off
    // centre.
    if (axis.frames > 1 || (value > 0 && next > 0) || (value < 0 && next < 0))
        axis.value = SaturateInt32(next);
    else
        axis.value = 0;
    // The direction turns only after the value has passed the bound, and the value is not cut
    // back, so a swing can overshoot by part of a step.
    const int64_t bound = int64_t{axis.amplitude} * kShakeUnitsPerAmplitude;
    if (axis.value > bound) axis.dir = -1;
    if (axis.value < -bound) axis.dir = 1;
    // A count at or above kEndlessShakeFrames is never lowered, so such a shake runs until its
    // count is set anew.
    if (axis.frames >= 1 && axis.frames < kEndlessShakeFrames) --axis.frames;
}

}  // namespace

// ---- Display moves ----

void Game_MapState::ScrollRight(int32_t n) {
    // On a looping map this move does not fold the position, so displayX can pass the map's
    // length; ScrollLeft folds it.
    if (loopX) {
        displayX = SaturateInt32(int64_t{displayX} + n);
        return;
    }
    // The position is in quarter pixels, hence the 4. A map 960 pixels wide under a 640-pixel span
    // stops at 320 x 4 = 1280.
    const int64_t maxX = (int64_t{Width()} * TileSize - ScreenSpan(ScreenWidth)) * 4;
    const int64_t moved = std::min(int64_t{displayX} + n, maxX);
    // The lower bound is applied last: a map narrower than the screen has a negative maxX and must
    // stay at 0.
    displayX = SaturateInt32(std::max<int64_t>(moved, 0));
}

void Game_MapState::ScrollLeft(int32_t n) {
    if (loopX) {
        const int64_t length = int64_t{Width()} * TileSize * 4;
        // The second addition and remainder make the result non-negative even when n exceeds the
        // map's length. With length 2560, position 8 and n 6000, the first remainder is -872 and
        // the result 1688. A zero length leaves the position alone.
        if (length > 0) displayX = SaturateInt32(((int64_t{displayX} + length - n) % length + length) % length);
        return;
    }
    displayX = SaturateInt32(std::max<int64_t>(int64_t{displayX} - n, 0));
}

void Game_MapState::ScrollDown(int32_t n) {
    if (loopY) {
        displayY = SaturateInt32(int64_t{displayY} + n);
        return;
    }
    // The limit is worked out as in ScrollRight, with 0 winning again when the map is shorter than
    // the screen.
    const int64_t maxY = (int64_t{Height()} * TileSize - ScreenSpan(ScreenHeight)) * 4;
    const int64_t moved = std::min(int64_t{displayY} + n, maxY);
    displayY = SaturateInt32(std::max<int64_t>(moved, 0));
}

void Game_MapState::ScrollUp(int32_t n) {
    if (loopY) {
        const int64_t length = int64_t{Height()} * TileSize * 4;
        if (length > 0) displayY = SaturateInt32(((int64_t{displayY} + length - n) % length + length) % length);
        return;
    }
    displayY = SaturateInt32(std::max<int64_t>(int64_t{displayY} - n, 0));
}

// ---- Scroll ----

void Game_MapState::StartScroll(int32_t dx, int32_t dy, int32_t speed) {
    // The directions are the codes UpdateScroll tests: 4 left, 6 right, 8 up, 2 down. A zero
    // distance also gets one, but its remainder of 0 keeps it unused.
    scrollDirX = dx > 0 ? 6 : 4;
    scrollDirY = dy > 0 ? 2 : 8;
    // Taken in 64 bits, as the absolute value of the smallest 32-bit number does not fit in 32
    // bits.
    scrollRemainX = SaturateInt32(std::llabs(int64_t{dx}));
    scrollRemainY = SaturateInt32(std::llabs(int64_t{dy}));
    const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const int64_t tile = std::max(TileSize, 1);
    auto base = [&](int64_t remain) -> double {
        if (speed == kInstantScrollSpeed)
            return static_cast<double>(std::min(kInstantScrollLimit / (2 * tile), remain) * tile * 2);
        // Speeds below 8 give 2^(speed + 1) and speeds above it 2^speed: 7 gives 256 and 9 gives
        // 512.
        return PowerOfTwo(speed < kInstantScrollSpeed ? speed + 1.0 : static_cast<double>(speed));
    };
    auto stepFor = [&](int64_t remain) -> int32_t {
        if (length <= 0.0) return 1;
        // Speed 4 has a base of 32, so a move of 300 by 400 (length 500) steps 19 and 25, and both
        // axes need 16 updates. The minimum of 1 keeps a small component, whose share truncates to
        // 0, from never arriving.
        return std::max(SaturateInt32(static_cast<int64_t>(std::min(base(remain) * remain / length, 4e18))), 1);
    };
    scrollStepX = stepFor(scrollRemainX);
    scrollStepY = stepFor(scrollRemainY);
}

void Game_MapState::UpdateScroll() {
    if (scrollRemainX > 0) {
        // The last step is cut to what remains: 300 in steps of 19 ends with a step of 15.
        const int32_t n = std::min(scrollStepX, scrollRemainX);
        if (scrollDirX == 4) ScrollLeft(n);
        if (scrollDirX == 6) ScrollRight(n);
        // The remainder falls even when the map's edge stops the display, so a scroll against the
        // edge still ends.
        scrollRemainX = std::max(scrollRemainX - scrollStepX, 0);
    }
    if (scrollRemainY > 0) {
        const int32_t n = std::min(scrollStepY, scrollRemainY);
        if (scrollDirY == 2) ScrollDown(n);
        if (scrollDirY == 8) ScrollUp(n);
        scrollRemainY = std::max(scrollRemainY - scrollStepY, 0);
    }
}

// ---- Shake ----

void Game_MapState::StartShake(int32_t a, int32_t b, int32_t axis, int32_t frames) {
    // The extra frame is the one in which UpdateShakeAxis starts settling: 10 frames are stored as
    // 11, giving 10 free updates first.
    const int32_t framesLeft = SaturateInt32(int64_t{frames} + 1);
    // Axis 1 is horizontal and 0 vertical; other values change nothing. The current value is kept,
    // so a new shake carries on from the present displacement.
    if (axis == 1) {
        shakeAmplitudeX = PowerOfTwo(a);
        shakeSpeedX = PowerOfTwo(b);
        shakeFramesX = framesLeft;
        shakeDirX = 1;
    } else if (axis == 0) {
        shakeAmplitudeY = PowerOfTwo(a);
        shakeSpeedY = PowerOfTwo(b);
        shakeFramesY = framesLeft;
        shakeDirY = 1;
    }
}

void Game_MapState::StopShake() {
    // The values are left alone, so UpdateShake still brings the display back to the centre.
    shakeFramesX = shakeFramesY = 0;
}

void Game_MapState::UpdateShake() {
    UpdateShakeAxis({shakeAmplitudeX, shakeSpeedX, shakeFramesX, shakeValueX, shakeDirX});
    UpdateShakeAxis({shakeAmplitudeY, shakeSpeedY, shakeFramesY, shakeValueY, shakeDirY});
    const int64_t tileSetting = TheBasicSettings.TileSizeSetting();
    // An amplitude of 16 turns at 16 x 128 = 2048, which is one whole tile of offset.
    shakeOffsetX = SaturateInt32(tileSetting * shakeValueX / kShakeOffsetDivisor);
    shakeOffsetY = SaturateInt32(tileSetting * shakeValueY / kShakeOffsetDivisor);
}

// ---- Zoom ----

void Game_MapState::StartZoom(int32_t centreX, int32_t centreY, int32_t percent, int32_t frames) {
    const int64_t d = std::max(zoomDuration, 1);
    const int64_t left = zoomFramesLeft;
    // Where the running zoom stands now, so that a new one continues without a jump. From 100 to
    // 200 over 20 frames with 5 left, this is 200 - 5 x 100 / 20 = 175.
    const int32_t current =
        SaturateInt32(zoomTargetPercent - left * (int64_t{zoomTargetPercent} - zoomStartPercent) / d);
    // At 100 percent the zoom starts on the new centre, and only the percentage changes during it.
    if (current == 100) {
        zoomStartX = centreX;
        zoomStartY = centreY;
    } else {
        // The present centre has to be worked out before the old targets are overwritten below.
        const int32_t nowX = SaturateInt32(zoomTargetX - left * (int64_t{zoomTargetX} - zoomStartX) / d);
        const int32_t nowY = SaturateInt32(zoomTargetY - left * (int64_t{zoomTargetY} - zoomStartY) / d);
        zoomStartX = nowX;
        zoomStartY = nowY;
    }
    zoomStartPercent = current;
    zoomTargetX = centreX;
    zoomTargetY = centreY;
    zoomTargetPercent = percent;
    zoomDuration = zoomFramesLeft = frames;
}

void Game_MapState::UpdateZoom() {
    if (zoomFramesLeft > 0) {
        --zoomFramesLeft;
        if (zoomFramesLeft == 0) zoomStartPercent = zoomTargetPercent;
    }
    // Products of a frame count and a span need 64 bits (a zoom may last any number of frames).
    const int64_t left = std::max(zoomFramesLeft, 0);
    // A zoom of 0 frames has a duration of 0; the divisor of 1 avoids a division by zero, and with
    // no frames left the target applies at once.
    const int64_t d = std::max(zoomDuration, 1);
    zoomX = SaturateInt32(zoomTargetX - left * (int64_t{zoomTargetX} - zoomStartX) / d);
    zoomY = SaturateInt32(zoomTargetY - left * (int64_t{zoomTargetY} - zoomStartY) / d);
    zoomPercent = SaturateInt32(zoomTargetPercent - left * (int64_t{zoomTargetPercent} - zoomStartPercent) / d);
}
