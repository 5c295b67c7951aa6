/*
 * Tracks how far a gradually appearing text has been fed, and supplies the line measurements, font
 * sizes and colours used to lay it out. ResetFeed copies source into text and restarts the
 * counters; each Advance then raises shownCount. Added to skippedBytes, that count gives the byte
 * position reached, which IsFullyShown and IsFinished compare with the length of text. Measure
 * runs a layout pass without drawing and reads the line tables that RecordLineMetrics fills.
 */
#include "text/text_renderer.h"

#include <algorithm>

#include "data/basic_settings.h"
#include "data/database.h"
#include "data/database_access.h"
#include "pictures/screen_state.h"
#include "platform/font.h"
#include "platform/pixel_buffer.h"
#include "shell/shell_state.h"
#include "shell/startup_globals.h"
#include "text/text_renderer_pass.h"

namespace {

// The kit's default font as every renderer leaves it: smoothed glyphs at thickness 5.
constexpr int kKitDefaultFontThickness = 5;
// The three bytes that start a feed-speed sequence.
constexpr std::string_view kSpeedSequenceStart{"\x01\x06\x0C", 3};
// Font sizes: the largest font made, the lower limit at screen scale 1 before and from data
// version 220 on, the limits at screen scale 2 before 220, and the smallest size at scale 2.
constexpr int kMaxFontPixels = 128;
constexpr int kSmallFontVersion = 220;
constexpr int kMinFontSizeOld = 7;
constexpr int kMinFontSize = 4;
constexpr int kMaxDoubledFontSizeOld = 80;
constexpr int kMinDoubledFontSize = 2;
// Systems of the older platform family (platform id below 2) draw some sizes badly; their sizes
// are replaced by neighbours.
constexpr int kNtPlatformId = 2;

// The size is looked up once and the result is not looked up again. Sizes go down to a neighbour,
// except that 5 becomes 6 in the doubled table.
int OlderPlatformSize(int size, bool doubled) {
    if (!doubled) {
        switch (size) {
            case 8:
                return 7;
            case 10:
                return 9;
            case 11:
                return 9;
            case 13:
                return 12;
            case 18:
                return 17;
            case 22:
                return 21;
            case 26:
                return 25;
            default:
                return size;
        }
    }
    switch (size) {
        case 4:
            return 3;
        case 5:
            return 6;
        case 9:
            return 8;
        case 11:
            return 10;
        case 13:
            return 12;
        default:
            return size;
    }
}

// Shared by all renderers, so installing a source changes every later width query.
TextWidthSource WidthSource = nullptr;

}  // namespace

void SetTextWidthSource(TextWidthSource widthSource) {
    WidthSource = widthSource;
}

// A negative width counts as 0, so a glyph that cannot be measured never pulls the pen backwards.
int text_renderer_detail::TextWidth(int font, std::string_view text) {
    return std::max(0, WidthSource ? WidthSource(font, text) : platform::GetStringWidth(font, text));
}

TextRenderer::TextRenderer() : rubyFontSize(CurrentScreenState.rubyFontSize) {
    platform::SetDefaultFontType(platform::kFontTypeAntialiasing8x8);
    platform::SetDefaultFontThickness(kKitDefaultFontThickness);
}

void TextRenderer::ResetFeed() {
    lastSource = source;
    lineWidths.clear();
    lineTops.clear();
    lineHeights.clear();
    maxLineWidth = 0;
    maxLayoutWidth = 0;
    if (instantFeed) {
        shownCount = kInstantFeedCount;
    } else {
        shownCountBefore = 0.0;
        shownCount = 0.0;
    }
    text = source;
    pausePosition = 0;
    pauseFrames = 0;
    keyWaitPosition = 0;
    skippedBytes = 0;
    keyWaitActive = 0;
    autoCloseRequested = 0;
    // The first feed step must not run past the first speed change.
    const size_t b = text.find(kSpeedSequenceStart);
    if (b != std::string::npos) {
        // One step feeds FrameTimeFactor x speed / 30 units. With the sequence at byte 4 and a
        // factor of 1 the cap is 5 x 30 = 150, so the default speed of 240 drops from 8 units a
        // step to 5. The speed stays lowered after this step; nothing here restores it.
        const double cap = static_cast<double>(b + 1) * 30.0 / std::max(FrameTimeFactor, 1);
        speed = std::max(1.0, std::min(speed, cap));
    }
    rubyFontSize = CurrentScreenState.rubyFontSize;
}

void TextRenderer::Advance() {
    shownCountBefore = shownCount;
    // The hold is tested before the pause counts down, so the call that ends a pause does not feed
    // yet: with 16 frames and a factor of 1, sixteen calls stand still and the seventeenth feeds.
    // A larger factor can take pauseFrames below 0, hence the test for <= 0.
    if (!keyWaitActive && pauseFrames <= 0)
        shownCount = std::min(kMaxFeedCount, shownCount + FrameTimeFactor * speed / 30.0);
    if (pauseFrames >= 1) pauseFrames -= FrameTimeFactor;
}

bool TextRenderer::IsFullyShown() const {
    return static_cast<int64_t>(shownCount) + skippedBytes >= static_cast<int64_t>(text.size());
}

bool TextRenderer::IsFinished() const {
    // Takes one step at the present speed back off the position; the + 1 makes up for the fraction
    // lost by truncation. For 10 plain bytes and 8 units a step, a count of 16 gives 9, not
    // finished, and 24 gives 17, finished.
    const double before =
        static_cast<double>(static_cast<int64_t>(shownCount)) + skippedBytes - FrameTimeFactor * speed / 30.0 + 1.0;
    return before >= static_cast<double>(text.size());
}

void TextRenderer::Measure(int& width, int& height) {
    LayoutAndDraw(false, 0.0, 1.0, 1.0);
    width = 0;
    height = 0;
    for (size_t i = 0; i < lineWidths.size(); ++i) {
        width = std::max(width, lineWidths[i]);
        const int64_t bottom =
            int64_t{i < lineHeights.size() ? lineHeights[i] : 0} + (i < lineTops.size() ? lineTops[i] : 0);
        height = std::max<int64_t>(height, std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX));
    }
}

void TextRenderer::RecordLineMetrics(int height) {
    const size_t i = static_cast<size_t>(std::max(lineIndex, 0));
    for (std::vector<int32_t>* table : {&lineWidths, &lineTops, &lineHeights, &lineLayoutWidths})
        if (table->size() <= i) table->resize(i + 1, 0);
    const int32_t s = std::max(scale, 1);
    const int32_t w = static_cast<int32_t>(int64_t{penX} * 2 / s);
    // A line may be recorded several times, and a pen that moved back must not narrow it. As
    // ResetFeed empties lineWidths, the first positive width also replaces the layout width left
    // by the previous text.
    if (lineWidths[i] < w) {
        lineWidths[i] = w;
        lineLayoutWidths[i] = penX;
        maxLineWidth = std::max(maxLineWidth, w);
        maxLayoutWidth = std::max(maxLayoutWidth, penX);
    }
    lineTops[i] = static_cast<int32_t>(int64_t{penY} * 2 / s);
    lineHeights[i] = height;
}

// Copied now because the running command may have changed by the time a drawing pass reports an
// image.
void TextRenderer::SetSourcePosition() {
    errorMapEventId = RunningMapEventId;
    errorCommonEventId = RunningCommonEventId;
    errorLine = RunningLine;
}

int TextRenderer::ClampFontSize(int size) {
    const int version = TheBasicSettings.DataVersion();
    const bool olderPlatform = ShellState.osPlatformId < kNtPlatformId;
    if (ScreenScale < 2) {
        size = std::max(size, version < kSmallFontVersion ? kMinFontSizeOld : kMinFontSize);
        if (olderPlatform) size = OlderPlatformSize(size, false);
        return std::min(size, kMaxFontPixels);
    }
    if (version < kSmallFontVersion && size >= kMaxDoubledFontSizeOld) size = kMaxDoubledFontSizeOld;
    size = std::max(size, kMinDoubledFontSize);
    if (olderPlatform) size = OlderPlatformSize(size, true);
    // At screen scale 2 this gives 64 size units, which is 128 pixels once doubled.
    return std::min(size, kMaxFontPixels / ScreenScale);
}

int TextRenderer::FontThickness() {
    return CurrentScreenState.fontThickness;
}

int TextRenderer::ColorOf(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= colors.size())
        return static_cast<int32_t>(platform::RgbColour(0, 0, 0));
    return colors[static_cast<size_t>(index)];
}

void TextRenderer::ReloadColors() {
    colorsDirty = 0;
    // A negative count leaves the table empty, and ColorOf then answers black for every index.
    const int count = std::max(SystemDatabase.DataCount(kTextColorType), 0);
    colors.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        // A component outside 0..255 would spill into its neighbours in the kit's colour value.
        const auto component = [&](int field) {
            return std::clamp<int32_t>(GetDatabaseInt(SystemDatabase, kTextColorType, i, field), 0, 255);
        };
        colors[static_cast<size_t>(i)] =
            static_cast<int32_t>(platform::RgbColour(component(0), component(1), component(2)));
    }
}
