// Demo part: the effect command. A chest on the wall above the path, left of the greeter: checking
// it from the path (facing up, the action key) flashes the player red and shakes it, zooms the map
// in on the middle of the screen and back, then lays a colour filter over the map for a moment and
// takes every filter off again.
#include "demo_parts.h"
#include "support/records_writer.h"

namespace {

using testsupport::Command;

constexpr int32_t kEffectCommand = 290;
constexpr int32_t kWait = 180;
// The option word: the target in bits 0-3, the effect number from bit 4.
constexpr int32_t kOnCharacter = 1;
constexpr int32_t kOnScreen = 2;
constexpr int32_t Options(int32_t target, int32_t effect) {
    return target | (effect << 4);
}
constexpr int32_t kFlash = 0;
constexpr int32_t kShake = 1;
constexpr int32_t kZoom = 0;
constexpr int32_t kFiltersOff = 10;
constexpr int32_t kMapColourFilter = 11;
constexpr int32_t kPlayer = -2;
// The middle of the demo's 640 x 480 screen.
constexpr int32_t kMiddleX = 320;
constexpr int32_t kMiddleY = 240;
// The chest tile of the demo tile set.
constexpr int32_t kChestTile = 21;

// The effect command: option word, frames, first and last, three values.
EventCommand Effect(int32_t options, int32_t frames, int32_t first, int32_t a, int32_t b, int32_t c) {
    return Command(kEffectCommand, {options, frames, first, 0, a, b, c});
}

void AddEffects(testsupport::GameFolderContent& content) {
    EventPage page = testsupport::Page({
        // Red, green and blue percentages: a red flash over 30 frames.
        Effect(Options(kOnCharacter, kFlash), 30, kPlayer, 100, -100, -100),
        Command(kWait, {30}),
        // Three pixels across, four times, six frames a swing.
        Effect(Options(kOnCharacter, kShake), 6, kPlayer, 3, 0, 4),
        Command(kWait, {50}),
        Effect(Options(kOnScreen, kZoom), 30, 0, kMiddleX, kMiddleY, 150),
        Command(kWait, {60}),
        Effect(Options(kOnScreen, kZoom), 30, 0, kMiddleX, kMiddleY, 100),
        Command(kWait, {30}),
        // Hue turned by 120 degrees, saturation and brightness kept.
        Effect(Options(kOnScreen, kMapColourFilter), 30, 0, 120, 0, 0),
        Command(kWait, {90}),
        Effect(Options(kOnScreen, kFiltersOff), 0, 0, 0, 0, 0),
        Command(0),
    });
    page.tileGraphicId = kChestTile;
    content.mapEvents.push_back(testsupport::Event(22, 9, 4, {page}, "Effect chest"));
}

const demo::PartRegistration kEffects(250, "effects", AddEffects);

}  // namespace
