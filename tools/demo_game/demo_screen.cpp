// Demo part: the screen changes. Once per game an autorun common event captures the screen,
// turns the tone to dusk and fades from the captured screen to the dusk over 40 frames; a little
// later a white flash fades out over 20 frames. In test play the debug log window (F3) shows a
// line when the dusk has fallen.
#include "demo_parts.h"
#include "support/records_writer.h"

namespace {

using testsupport::Command;

constexpr int32_t kDebugText = 106;
constexpr int32_t kSetVariable = 121;
constexpr int32_t kColorTone = 151;
constexpr int32_t kTransitionSettings = 160;
constexpr int32_t kTransitionPrepare = 161;
constexpr int32_t kTransitionExecute = 162;
constexpr int32_t kWait = 180;
// This common event's self variable 0: 1 once the event has run.
constexpr int32_t kThisCommonSelf = 1600000;
constexpr int32_t kCommonSelf = 15000000;
constexpr int kCommonSelfCount = 100;
// Autorun while the condition variable equals its value.
constexpr uint8_t kAutorunWhileEqual = 0x21;
// The tone command's short form: red, green and blue percentages in the low bytes (100 leaves a
// colour as it is), bit 24 for a flash.
constexpr int32_t kFlash = 1 << 24;
constexpr int32_t Percentages(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }
// A plain fade (any transition number below -2 or -1).
constexpr int32_t kPlainFade = -1;

void AddScreen(testsupport::GameFolderContent& content) {
    const int number = static_cast<int>(content.commonEventNames.size() + content.commonEvents.size());
    CommonEventRecord event;
    event.name = "Demo dusk";
    event.trigger = kAutorunWhileEqual;
    event.conditionVariable = kCommonSelf + number * kCommonSelfCount;
    event.conditionValue = 0;
    event.commands = {
        Command(kTransitionSettings, {kPlainFade, 40}),
        Command(kTransitionPrepare),
        Command(kColorTone, {Percentages(85, 70, 120), 0}),
        Command(kTransitionExecute),
        Command(kWait, {60}),
        Command(kColorTone, {kFlash | Percentages(100, 100, 100), 20}),
        Command(kDebugText, {}, {"Dusk fell over the demo map"}),
        Command(kSetVariable, {kThisCommonSelf, 1, 0, 0}),
        Command(-1),
    };
    content.commonEvents.push_back(event);
}

const demo::PartRegistration kScreen(40, "screen", AddScreen);

}  // namespace
