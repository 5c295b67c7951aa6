// The demo's save and load: two stones in the cliff wall just right of where the player starts.
// Checking the blue one, one step right of the start (facing up, the action key), saves
// the game into slot 1 ("Save/SaveData01.sav" in the game folder) and says so in a message, since
// nothing else on the screen shows that it saved; checking the red one, two steps further right,
// loads that save again, with the screen transition of a load.
//
// The message comes only when the save was written. The save command itself tells the event
// nothing (a failed write shows the runtime's error popup and the event goes on), so the stone
// checks the file the way a game does: it marks the game with a number that no earlier save
// holds (the frame count, which the save keeps and a load brings back, plus one), saves, and reads
// the mark back out of the file. A save that was not written leaves the old file or none, whose
// mark differs (none reads as 0).
#include <algorithm>
#include <utility>
#include <vector>

#include "demo_parts.h"
#include "support/records_writer.h"

namespace {

// The save and load command and its modes.
constexpr int32_t kSaveLoadCommand = 220;
constexpr int32_t kModeSave = 0;
constexpr int32_t kModeLoad = 1;
constexpr int32_t kDemoSlot = 1;
// The commands of the check: set a variable (options 0: left + right), read a variable out of a
// save file, a numeric condition (operator 2: equal, the right side a variable) with its case and
// end, and the message.
constexpr int32_t kSetVariable = 121;
constexpr int32_t kAddition = 0;
constexpr int32_t kReadSaveData = 221;
constexpr int32_t kCondition = 111;
constexpr int32_t kEqualsVariable = 2;
constexpr int32_t kConditionCase = 401;
constexpr int32_t kBranchEnd = 499;
constexpr int32_t kMessage = 101;
// The mark: normal variable 13, the frame count (system variable 28) plus one; the save stone's
// self variable 1 receives the mark read from the file.
constexpr int32_t kNormalVariable0 = 2000000;
constexpr int32_t kSaveMark = kNormalVariable0 + 13;
constexpr int32_t kFrameCount = 9000028;
constexpr int32_t kMarkInFile = 1100001;
// Tiles of the demo tile set that stand for the two stones: blocks of blue and of red, which show
// against the grey wall.
constexpr int32_t kSaveStoneTile = 16;
constexpr int32_t kLoadStoneTile = 23;
// The wall row of the start map (below the sky, above the row the player starts on), and the
// stones' columns.
constexpr int32_t kWallRow = 4;
constexpr int32_t kSaveStoneX = 4;
constexpr int32_t kLoadStoneX = 6;

using testsupport::Command;

MapEventData Stone(int32_t id, int32_t x, int32_t tile, int32_t mode, const char* name) {
    std::vector<EventCommand> commands;
    if (mode == kModeSave) {
        commands = {
            Command(kSetVariable, {kSaveMark, kFrameCount, 1, kAddition}),
            Command(kSaveLoadCommand, {mode, kDemoSlot}),
            Command(kReadSaveData, {kMarkInFile, kDemoSlot, kSaveMark}),
            Command(kCondition, {1, kMarkInFile, kSaveMark, kEqualsVariable}),
            Command(kConditionCase, {1}),
            Command(kMessage, {}, {"The game was saved."}, 1),
            Command(kBranchEnd),
        };
    } else {
        commands = {Command(kSaveLoadCommand, {mode, kDemoSlot})};
    }
    commands.push_back(Command(0));
    EventPage page = testsupport::Page(std::move(commands));
    page.tileGraphicId = tile;
    return testsupport::Event(id, x, kWallRow, {page}, name);
}

void AddSavePoints(testsupport::GameFolderContent& content) {
    content.normalVariables = std::max(content.normalVariables, kSaveMark - kNormalVariable0 + 1);
    content.mapEvents.push_back(Stone(20, kSaveStoneX, kSaveStoneTile, kModeSave, "Save stone"));
    content.mapEvents.push_back(Stone(21, kLoadStoneX, kLoadStoneTile, kModeLoad, "Load stone"));
}

const demo::PartRegistration kSaves(240, "saves", AddSavePoints);

}  // namespace
