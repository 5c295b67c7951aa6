/*
 * Holds the parts of a picture that its shows, moves and erases share: the reset, the frame
 * countdown, the values shown on the way to a target, the colour word and the watch line.
 * StepMoveTimer lowers framesLeft, and the two value readers derive the shown value from it
 * without changing the record.
 */
#include "pictures/picture.h"

#include <algorithm>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "pictures/frame_change.h"
#include "platform/crt.h"
#include "services/debug_log_window.h"

std::set<int32_t> WatchedPictures;

namespace {

// A colour word's components are 0..200 with 100 unchanged; the offset drawn is (c - 100) x 2.55,
// so that 200 gives 254 (the product falls just short of 255 in double precision).
constexpr int32_t kColorNeutral = 100;
constexpr double kColorOffsetScale = 2.55;
constexpr int32_t kColorWordRed = 65536;
constexpr int32_t kColorWordGreen = 256;

// The cast truncates toward zero, so both ends are symmetric: 0 gives -254 as 200 gives 254.
int32_t ColorOffset(int32_t component) {
    return static_cast<int32_t>((component - kColorNeutral) * kColorOffsetScale);
}

}  // namespace

// Every field not carried over here takes its default member value, so number returns to -1 and
// the image handles are dropped without being deleted.
void Picture::Reset() {
    Picture fresh;
    fresh.textRenderer = std::move(textRenderer);
    fresh.patternGraphs = std::move(patternGraphs);
    fresh.cacheFileName = std::move(cacheFileName);
    fresh.fileName = std::move(fileName);
    fresh.cornerXStart = cornerXStart;
    fresh.cornerYStart = cornerYStart;
    fresh.delayedTexts = std::move(delayedTexts);
    fresh.drawnCorners = drawnCorners;
    fresh.filters = std::move(filters);
    fresh.sharedPatternGraphs = std::move(sharedPatternGraphs);
    fresh.movieVolume = movieVolume;
    fresh.movieSpeed = movieSpeed;
    *this = std::move(fresh);
}

// A factor of 2 takes a count of 1 straight to -1, skipping 0; the value readers treat both as
// arrived at the target.
bool Picture::StepMoveTimer() {
    // A count read from a save may lie anywhere in the int32 range: stepped in 64 bits.
    framesLeft = static_cast<int32_t>(std::max<int64_t>(int64_t{framesLeft} - FrameTimeFactor, -1));
    return true;
}

std::string Picture::LogWatch(int kind) const {
    if (DebugWindowOpen < 1 || WatchedPictures.count(number) == 0) return "";
    std::string tag;
    if (kind == kWatchShow) tag = GetLocalizedText(u"New");
    if (kind == kWatchMove) tag = GetLocalizedText(u"Move");
    if (kind == kWatchErase) tag = GetLocalizedText(u"Delete");
    tag += "/";
    tag += GetLocalizedText(u"D");
    std::string line = platform::FormatText(GetLocalizedText(u"# PictureWatch=> %d <%s>"), number, tag.c_str());
    line += "\r\n    ";
    line += " -->[";
    if (RunningMapEventId != -1) line += platform::FormatText("MapEv%d/", RunningMapEventId);
    if (RunningCommonEventId != -1) line += platform::FormatText(GetLocalizedText(u"ｺﾓﾝ%d/"), RunningCommonEventId);
    line += platform::FormatText(GetLocalizedText(u"%d行]"), RunningLine);
    return line;
}

double Picture::CurrentValue(double target, double start) const {
    return target + (start - target) * std::max(framesLeft, 0) / std::max(framesTotal, 1);
}

// The division truncates the distance from the target, not the result: halfway from 5 to 10 this
// gives 8, where CurrentValue gives 7.5.
int32_t Picture::CurrentIntValue(int32_t target, int32_t start) const {
    return Interpolate(target, start, std::max(framesLeft, 0), framesTotal);
}

// A word made of 200, 100 and 0 gives the offsets 254, 0 and -254. With the keep bit set,
// colorTarget is left untouched.
bool Picture::SetColorTargetFromWord(int32_t colorWord) {
    if ((colorWord & kColorWordKeepBit) != 0) return false;
    // Signed division and remainder, as the word is formed.
    colorTarget = {ColorOffset(colorWord / kColorWordRed), ColorOffset(colorWord % kColorWordRed / kColorWordGreen),
                   ColorOffset(colorWord % kColorWordGreen)};
    return true;
}
