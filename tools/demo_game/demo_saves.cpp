// The demo's save and load: two stones on the start map. Checking the left one (the action key in
// front of it) saves the game into slot 1 ("Save/SaveData01.sav" in the game folder); checking the
// right one loads that save again, with the screen transition of a load.
#include "demo_parts.h"
#include "support/records_writer.h"

namespace {

// The save and load command and its modes.
constexpr int32_t kSaveLoadCommand = 220;
constexpr int32_t kModeSave = 0;
constexpr int32_t kModeLoad = 1;
constexpr int32_t kDemoSlot = 1;
// Tiles of the demo tile set that stand for the two stones (stone grey and dark red).
constexpr int32_t kSaveStoneTile = 3;
constexpr int32_t kLoadStoneTile = 6;

MapEventData Stone(int32_t id, int32_t x, int32_t tile, int32_t mode, const char* name) {
    EventPage page =
        testsupport::Page({testsupport::Command(kSaveLoadCommand, {mode, kDemoSlot}), testsupport::Command(0)});
    page.tileGraphicId = tile;
    return testsupport::Event(id, x, 3, {page}, name);
}

void AddSavePoints(testsupport::GameFolderContent& content) {
    content.mapEvents.push_back(Stone(20, 5, kSaveStoneTile, kModeSave, "Save stone"));
    content.mapEvents.push_back(Stone(21, 7, kLoadStoneTile, kModeLoad, "Load stone"));
}

const demo::PartRegistration kSaves(240, "saves", AddSavePoints);

}  // namespace
