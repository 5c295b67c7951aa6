// The demo's save and load: two stones in the cliff wall just right of where the player starts.
// Checking the blue one, one step right of the start (facing up, the action key), saves
// the game into slot 1 ("Save/SaveData01.sav" in the game folder) and says so in a message, since
// nothing else on the screen shows that it saved; checking the red one, two steps further right,
// loads that save again, with the screen transition of a load.
#include <utility>
#include <vector>

#include "demo_parts.h"
#include "support/records_writer.h"

namespace {

// The save and load command and its modes.
constexpr int32_t kSaveLoadCommand = 220;
constexpr int32_t kMessage = 101;
constexpr int32_t kModeSave = 0;
constexpr int32_t kModeLoad = 1;
constexpr int32_t kDemoSlot = 1;
// Tiles of the demo tile set that stand for the two stones: blocks of blue and of red, which show
// against the grey wall.
constexpr int32_t kSaveStoneTile = 16;
constexpr int32_t kLoadStoneTile = 23;
// The wall row of the start map (below the sky, above the row the player starts on), and the
// stones' columns.
constexpr int32_t kWallRow = 4;
constexpr int32_t kSaveStoneX = 4;
constexpr int32_t kLoadStoneX = 6;

MapEventData Stone(int32_t id, int32_t x, int32_t tile, int32_t mode, const char* name) {
    std::vector<EventCommand> commands = {testsupport::Command(kSaveLoadCommand, {mode, kDemoSlot})};
    if (mode == kModeSave) commands.push_back(testsupport::Command(kMessage, {}, {"The game was saved."}));
    commands.push_back(testsupport::Command(0));
    EventPage page = testsupport::Page(std::move(commands));
    page.tileGraphicId = tile;
    return testsupport::Event(id, x, kWallRow, {page}, name);
}

void AddSavePoints(testsupport::GameFolderContent& content) {
    content.mapEvents.push_back(Stone(20, kSaveStoneX, kSaveStoneTile, kModeSave, "Save stone"));
    content.mapEvents.push_back(Stone(21, kLoadStoneX, kLoadStoneTile, kModeLoad, "Load stone"));
}

const demo::PartRegistration kSaves(240, "saves", AddSavePoints);

}  // namespace
