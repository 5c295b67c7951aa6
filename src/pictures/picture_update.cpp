// The per-frame step of one picture (declared in picture.h): its delayed commands that fall due,
// its text feed, its effect timers, its movie's play state, and its change or fading erase.
//
// The delayed-command queue: entry i of delayedCommands holds [0] the frames left before it runs,
// [1] its kind, then the operation's own values without its delay; entry i of delayedTexts holds
// its file name or text, then (queued in test play with the debug window open) its watch line:
//
//   kind 0, 4  Show              divX, divY, x, y, pattern, opacity, flags, frames, zoom x, zoom y,
//                                angle, anchor, colour word, relative          (name)
//   kind 1     ShowString        x, y, pattern, opacity, flags, frames, zoom x, zoom y, angle,
//                                anchor, colour word, relative                 (text)
//   kind 5     ShowFreeTransform divX, divY, 8 corner values, pattern, opacity, flags, frames,
//                                zoom x, zoom y, angle, anchor, colour word, relative (name)
//   kind 2     Move              x, y, pattern, opacity, blend, frames, zoom x, zoom y, angle,
//                                colour word, relative
//   kind 3     Erase             frames, colour word
//   kind 6     MoveFreeTransform 8 corner values, pattern, opacity, blend, frames, zoom x, zoom y,
//                                angle, colour word, relative
//
// A command queued with delay d in frame N is counted down by the update of frame N already and
// runs in the update of frame N + ceil(d / FrameTimeFactor). Queues also come from save files: an
// entry too short for its kind runs nothing.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "pictures/frame_change.h"
#include "pictures/picture.h"
#include "platform/movie.h"
#include "services/debug_log_window.h"

namespace {

// Ints of an entry before the operation's own values: the delay and the kind.
constexpr size_t kHead = 2;
// The operation's own values per kind (the index is the kind).
constexpr size_t kValueCounts[] = {14, 12, 11, 2, 14, 20, 17};
// A shake count of this or more never runs out.
constexpr int32_t kEndlessShake = 100000;
// The neutral zoom factor, percent.
constexpr int32_t kNeutralZoomFactor = 100;
// Pattern animation modes.
constexpr int32_t kAnimOnce = 0;
constexpr int32_t kAnimLoop = 1;
constexpr int32_t kAnimForth = 2;
constexpr int32_t kAnimBack = -2;
// Blink modes: up and down over 2 x period, or one ramp over period.
constexpr int32_t kBlinkUpDown = 0;
constexpr int32_t kBlinkRamp = 1;

// Counts a timer down by one while it is above 0; true when this step brought it to 0.
bool CountDown(int32_t& left) {
    if (left <= 0) return false;
    --left;
    return left == 0;
}

// Runs a due queued command on the picture.
void RunDelayed(Picture& p, const std::vector<int32_t>& ints, const std::string& text) {
    if (ints.size() < kHead) return;
    const int32_t kind = ints[1];
    if (kind < 0 || static_cast<size_t>(kind) >= std::size(kValueCounts)) return;
    if (ints.size() < kHead + kValueCounts[kind]) return;
    const int32_t* v = ints.data() + kHead;
    switch (kind) {
        case Picture::kShowImage:
        case Picture::kShowShape:
            p.Show(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], 0, v[13] != 0,
                   kind, text);
            break;
        case Picture::kShowStringKind:
            p.ShowString(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], 0, v[11] != 0, text);
            break;
        case Picture::kShowFreeTransformKind:
            p.ShowFreeTransform(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                                v[14], v[15], v[16], v[17], v[18], 0, v[19] != 0, kind, text);
            break;
        case Picture::kMoveKind:
            p.Move(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], 0, v[10] != 0);
            break;
        case Picture::kEraseKind:
            p.Erase(v[0], 0, v[1]);
            break;
        case Picture::kMoveFreeTransformKind:
            p.MoveFreeTransform(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                                v[14], v[15], 0, v[16] != 0);
            break;
        default:
            break;
    }
}

}  // namespace

void Picture::Update() {
    UpdateDelayedCommands();
    if (isString) textRenderer.Advance();
    UpdateEffectTimers();
    UpdateMovieState();
    if (erasing) {
        // A fading erase counts its own frames and ends the picture when they run out.
        framesLeft = SaturateToInt32(int64_t{framesLeft} - FrameTimeFactor);
        if (framesLeft <= 0) EraseNow();
    } else {
        StepMoveTimer();
    }
}

void Picture::UpdateDelayedCommands() {
    size_t i = 0;
    while (i < delayedCommands.size()) {
        std::vector<int32_t>& ints = delayedCommands[i];
        if (!ints.empty() && ints[0] > 0) {
            ints[0] = SaturateToInt32(int64_t{ints[0]} - FrameTimeFactor);
            ++i;
            continue;
        }
        // Taken out first: the operation runs with delay 0 and queues nothing, but the entry must
        // not be read through references into vectors it could change.
        const std::vector<int32_t> due = std::move(ints);
        std::vector<std::string> texts;
        if (i < delayedTexts.size()) texts = std::move(delayedTexts[i]);
        delayedCommands.erase(delayedCommands.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < delayedTexts.size()) delayedTexts.erase(delayedTexts.begin() + static_cast<std::ptrdiff_t>(i));
        RunDelayed(*this, due, texts.empty() ? std::string() : texts[0]);
        // The watch line is printed when the command runs.
        if (TestPlay != 0 && DebugWindowOpen >= 1 && texts.size() >= 2 && !texts[1].empty())
            AppendDebugLogLine(texts[1]);
    }
}

void Picture::UpdateEffectTimers() {
    if (flashLeft > 0) --flashLeft;
    if (pulseLeft > 0) --pulseLeft;
    if (tintLeft > 0) --tintLeft;
    if (offsetLeft > 0) --offsetLeft;

    // Saved records may hold any value: the steps below never pass the int32 range.
    if (shakeCount > 0) {
        shakePhase = SaturateToInt32(int64_t{shakePhase} - 1);
        if (shakePhase <= 0) {
            // An endless count alternates between two neighbouring values (an even one goes up
            // by 2, then every count down by 1).
            if (shakeCount >= kEndlessShake && shakeCount % 2 == 0)
                ++shakeCount;
            else
                --shakeCount;
            shakePhase = SaturateToInt32(2 * int64_t{shakePeriod});
        }
    }

    if (CountDown(pointZoomLeft)) pointZoomStart = pointZoomTarget;

    if (blinkPeriod > 0) {
        if (blinkMode == kBlinkUpDown)
            blinkPhase = static_cast<int32_t>((int64_t{blinkPhase} + 1) % (2 * int64_t{blinkPeriod}));
        else if (blinkMode == kBlinkRamp)
            blinkPhase = static_cast<int32_t>((int64_t{blinkPhase} + 1) % blinkPeriod);
    }

    if (pulseZoomPeriod > 0) {
        pulseZoomPhase = SaturateToInt32(int64_t{pulseZoomPhase} - 1);
        if (pulseZoomPhase <= -int64_t{pulseZoomPause}) pulseZoomPhase = SaturateToInt32(2 * int64_t{pulseZoomPeriod});
    }

    if (animInterval > 0) {
        // An unknown mode lets the countdown run on below 0; it stops at the bottom of the range.
        animCountdown = SaturateToInt32(int64_t{animCountdown} - 1);
        if (animCountdown == 0) {
            const int64_t span = int64_t{animLast} - animFirst;
            const int32_t step = span > 0 ? 1 : span < 0 ? -1 : 0;
            switch (animMode) {
                case kAnimOnce:
                    if (animPattern == animLast) {
                        animInterval = 0;
                    } else {
                        animCountdown = animInterval;
                        animPattern = SaturateToInt32(int64_t{animPattern} + step);
                        pattern = animPattern;
                    }
                    break;
                case kAnimLoop:
                    animCountdown = animInterval;
                    animPattern = animPattern == animLast ? animFirst : SaturateToInt32(int64_t{animPattern} + step);
                    break;
                case kAnimForth:
                    animCountdown = animInterval;
                    if (animPattern == animLast) {
                        animMode = kAnimBack;
                        animPattern = SaturateToInt32(int64_t{animPattern} - step);
                    } else {
                        animPattern = SaturateToInt32(int64_t{animPattern} + step);
                    }
                    break;
                case kAnimBack:
                    animCountdown = animInterval;
                    if (animPattern == animFirst) {
                        animMode = kAnimForth;
                        animPattern = SaturateToInt32(int64_t{animPattern} + step);
                    } else {
                        animPattern = SaturateToInt32(int64_t{animPattern} - step);
                    }
                    break;
                default:
                    break;
            }
        }
    }

    pivotActive = true;
    if (pivotLeft > 0) {
        if (CountDown(pivotLeft)) {
            pivotXStart = pivotXTarget;
            pivotYStart = pivotYTarget;
        }
    } else if (pivotXTarget == 0 && pivotYTarget == 0) {
        pivotActive = false;
    }

    zoomFactorActive = true;
    if (zoomFactorLeft > 0) {
        if (CountDown(zoomFactorLeft)) {
            zoomFactorXStart = zoomFactorXTarget;
            zoomFactorYStart = zoomFactorYTarget;
        }
    } else if (zoomFactorXTarget == kNeutralZoomFactor && zoomFactorYTarget == kNeutralZoomFactor) {
        zoomFactorActive = false;
    }

    offsetsActive = true;
    if (CountDown(angleOffsetLeft)) angleOffsetStart = angleOffsetTarget;
    if (CountDown(opacityOffsetLeft)) opacityOffsetStart = opacityOffsetTarget;
    if (angleOffsetLeft == 0 && opacityOffsetLeft == 0 && angleOffsetTarget == 0 && opacityOffsetTarget == 0)
        offsetsActive = false;
}

void Picture::UpdateMovieState() {
    if (!platform::IsMovie(graph)) return;
    if (movieReapply == 1) {
        movieReapply = 0;
        platform::SeekMovie(graph, moviePosition);
        platform::SetMovieSpeed(graph, movieSpeed * kMovieSpeedPerPercent);
        platform::SetMovieVolume(graph, CorrectedMovieVolume(movieVolume));
        if (moviePlaying == 1) {
            platform::PlayMovie(graph, platform::MovieEnd::Stop);
        } else {
            platform::PauseMovie(graph);
        }
    }
    if (isMovie != 1) return;
    const bool wasPlaying = moviePlaying == 1;
    moviePosition = SaturateToInt32(platform::GetMoviePositionMs(graph));
    moviePlaying = platform::GetMoviePlayState(graph);
    // A looping movie that ran to its end since the last update starts again at once.
    if (movieLoop == 1 && wasPlaying && moviePlaying == 0) {
        platform::SeekMovie(graph, 0);
        moviePosition = 0;
        platform::PlayMovie(graph, platform::MovieEnd::Stop);
        moviePlaying = 1;
    }
}
