/*
 * Tests the extended set-variable command by running it on small made-up worlds and reading back
 * what it stores. A test packs source, assignment, flags and reading code into one option word,
 * wraps it in a command aimed at a normal variable, lets the interpreter world run it and compares
 * the variable. The fixtures build on one another: the base sets up the globals, and the derived
 * ones add a map with characters, tiles or game state. Much of that state is global (settings,
 * player, input, sound, screen), so it has to be in place before the command runs, and several
 * tests put back by hand what they replace.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "interpreter/commands/variables.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "map/tile_layer_renderer.h"
#include "platform/input.h"
#include "platform/memory_info.h"
#include "services/input_state.h"
#include "services/sound_kit.h"
#include "services/sound_manager.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/interpreter_world.h"
#include "support/map_fixture.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::kNormalVariable0;

using testsupport::Plain;
using testsupport::TestMap;

constexpr int32_t kSetVariableEx = 124;

// The option word.
constexpr int kSixDigits = 1 << 0;
// Makes the target argument name a variable that holds the number of the real target, instead of
// being the target itself.
constexpr int kIndirect = 1 << 4;
constexpr int kHalfTiles = 1 << 5;
// The values are the numbers stored from bit 12 of the option word, so they must keep their
// numbers. The tests use 7 as a source the command does not know.
enum Source { kCharacter = 1, kPosition = 2, kOther = 3, kPicture = 4 };
// The position in this list is the code stored from bit 8: kSet is 0, kAbs is 8 and kFirstSilent
// is 9, the first code that stores nothing. Inserting or reordering a name changes which operation
// the tests ask for.
enum Assign { kSet, kAddTo, kSubFrom, kMulBy, kDivBy, kRemBy, kAtLeast, kAtMost, kAbs, kFirstSilent };

// The character number that selects the player; asking for the player's id gives the same -2 back.
constexpr int kPlayer = -2;

// Packs the fields without masking them, so an assign code above 15 would run into the source
// bits. For example Options(kPosition, kSet, kHalfTiles, 11) is 0x20 | 0x2000 | 0xB0000 = 0xB2020.
int Options(int source, int assign = kSet, int flags = 0, int positionCode = 0) {
    return flags | assign << 8 | source << 12 | positionCode << 16;
}

// Builds the command with all four int arguments, b being 0 unless given. Tests of shorter
// commands call Plain themselves.
EventCommand Ex(int target, int options, int a, int b = 0) {
    return Plain(kSetVariableEx, {target, options, a, b});
}

// Returns a reference, so tests both prepare and check a variable through it. The command names
// the same variable as kNormalVariable0 + i.
int32_t& Normal(int i) {
    return Variables.series[0][static_cast<size_t>(i)];
}

// The map globals first, so that the world's settings are taken over them and both give the
// globals back in turn.
class SetVariableExCommand : public ::testing::Test {
protected:
    // GoogleTest calls only the most derived SetUp, so a fixture that overrides this one has to
    // call it itself, or the flag stays unset.
    void SetUp() override { TheBasicSettings.utf8Flag = 1; }

    // The value that the command stores into variable 0 with `=` (variable 0 starts at -77).
    int32_t Read(int options, int a, int b = 0) {
        // -77 is not an expected result in any of the tests, so a command that stores nothing
        // shows up as a failure instead of passing for a real 0 or -1.
        Normal(0) = -77;
        world.RunCommands({Ex(kNormalVariable0, options, a, b)});
        return Normal(0);
    }

    testsupport::MapGlobals globals;
    testsupport::InterpreterWorld world;
};

// ---- Characters ----

// A 30 x 20 map with event 1 on a page of its own, an erased event 3 and the player at half tile
// (-1, 2).
class CharacterSource : public SetVariableExCommand {
protected:
    void SetUp() override {
        SetVariableExCommand::SetUp();
        world.SetMap(TestMap(30, 20).state);
        MapEventData record;
        // Two pages, of which only the second gets a start type and bytes. Refresh has to choose
        // the second for the readings of page number 2, player touch and shadow 5 to come out.
        record.id = 1;
        record.pages.resize(2);
        record.pages[1].condition.startType = kPageTriggerPlayerTouch;
        // Byte 0 is read back as the shadow; the hit sizes 1 and 2 are read from the two bytes
        // after it.
        record.pages[1].pageBytes = {5, 1, 2};
        Game_Event& event = world.AddEvent(1, 3, 4);
        event.record = record;
        event.realX = HalfTilesToQuarterPixels(3);
        event.realY = HalfTilesToQuarterPixels(4);
        // Comes after the record is assigned, because the page is chosen from the record's pages.
        event.Refresh(0);
        event.altitude = 6;
        event.direction = kDirectionLeft;
        Game_Event& erased = world.AddEvent(3, 8, 8);
        erased.erased = 1;
        // The player's position counts in half tiles. The x of -1 lies one step left of the map,
        // to exercise the folding of positions outside it.
        Player.x = -1;
        Player.y = 2;
    }
    // For this source the reading code travels in the last argument, not in the option word as it
    // does for map positions.
    int32_t Property(int who, int code) { return Read(Options(kCharacter), who, code); }
};

TEST_F(CharacterSource, PropertiesOfAnEventAndThePlayer) {
    struct Case {
        const char* what;
        int who, code;
        int32_t expected;
    };
    // Positions derive from half tile (3, 4): halving gives tile (1, 2), and the screen y is 64 +
    // 32 - 6 = 90. The map's 30 tiles make 60 half tiles, so the player's -1 folds to 59, while
    // its tile x reads 0. An erased event answers -1 for what depends on its page or drawing, yet
    // still gives its position.
    const Case cases[] = {
        {"tile x", 1, 0, 1},
        {"tile y", 1, 1, 2},
        {"half-tile x", 1, 2, 3},
        {"half-tile y", 1, 3, 4},
        {"altitude", 1, 4, 6},
        {"direction", 1, 5, kDirectionLeft},
        // The cell's centre: 3 half tiles of 16 pixels plus half a tile; its foot less the altitude.
        {"screen x", 1, 6, 64},
        {"screen y", 1, 7, 4 * 16 + 32 - 6},
        {"shadow: the page's first byte", 1, 8, 5},
        {"terrain tag", 1, 9, 0},
        {"id", 1, 10, 1},
        {"on screen", 1, 11, 1},
        {"page number", 1, 12, 2},
        {"start type", 1, 13, kPageTriggerPlayerTouch},
        {"hit size x", 1, 14, 1},
        {"hit size y", 1, 15, 2},
        {"drawn cell", 1, 16, 1},
        {"not moving", 1, 17, 0},
        {"cells per row without a sprite", 1, 18, 0},
        {"pixel offset without a sprite", 1, 21, 0},
        {"unknown code", 1, 23, 0},
        // A position left of the map folds into it.
        {"player tile x at -1", kPlayer, 0, 0},
        {"player half-tile x at -1", kPlayer, 2, 59},
        {"player id", kPlayer, 10, kPlayer},
        {"player page number", kPlayer, 12, 0},
        {"player start type", kPlayer, 13, 0},
        {"player hit size", kPlayer, 14, 0},
        {"no such character", 5, 0, -1},
        {"erased event's page", 3, 12, -1},
        {"erased event's start type", 3, 13, -1},
        {"erased event's drawn cell", 3, 16, -1},
        {"erased event's cell now", 3, 20, -1},
        {"erased event's position", 3, 2, 8},
    };
    // EXPECT_EQ does not end the test, so the remaining rows still run, and the text names the row
    // that failed.
    for (const Case& c : cases) EXPECT_EQ(Property(c.who, c.code), c.expected) << c.what;
}

TEST_F(CharacterSource, VersionGatesOfPagelessAndErasedEvents) {
    world.AddEvent(2, 0, 0);  // no page chosen yet
    // With data version 325 an event without a page answers -1 for its start type but 0 for its
    // hit size and movement. With version 229 the start type is 0 as well.
    world.SetDataVersion(325);
    EXPECT_EQ(Property(2, 13), -1);
    EXPECT_EQ(Property(2, 14), 0);
    EXPECT_EQ(Property(2, 17), 0);
    world.SetDataVersion(229);
    EXPECT_EQ(Property(2, 13), 0);
    // Before 321 an erased event reads as any other without a page.
    world.SetDataVersion(320);
    EXPECT_EQ(Property(3, 16), 0);
    world.SetDataVersion(321);
    EXPECT_EQ(Property(3, 16), -1);
}

TEST_F(CharacterSource, DrawnCellMovingAndOnScreen) {
    // Event 1, as SetUp adds it first.
    Game_Event& event = CurrentMap.events[0];
    TheBasicSettings.byteSettings[7] = 3;
    struct Case {
        int layout;
        bool moved;
        int32_t expected;
    };
    // Both the layout and the movement count: layout 1 reads 2 after a move and 0 at rest, layout
    // 2 reads 4 and 1. The loop sets both fields for each row, so no row depends on the one
    // before.
    const Case cells[] = {{-1, true, 0}, {0, true, 1}, {1, true, 2}, {1, false, 0}, {2, true, 4}, {2, false, 1}};
    for (const Case& c : cells) {
        event.layoutKind = static_cast<int16_t>(c.layout);
        event.movedLastFrame = c.moved ? 1 : 0;
        EXPECT_EQ(Property(1, 16), c.expected) << "layout " << c.layout << " moved " << c.moved;
    }
    // A map event moves by its real position or this frame's first pixel step, the player also
    // by its recent steps and both pixel steps.
    event.pixelDeltaX2 = 3;
    EXPECT_EQ(Property(1, 17), 0);
    event.pixelDeltaY1 = 1;
    EXPECT_EQ(Property(1, 17), 1);
    EXPECT_EQ(Property(kPlayer, 17), 0);
    Player.pixelDeltaY2 = 2;
    EXPECT_EQ(Property(kPlayer, 17), 1);
    // 912 pixels is past the 640-pixel screen and the tile beyond it.
    event.realX = HalfTilesToQuarterPixels(56);
    EXPECT_EQ(Property(1, 11), 0);
}

// ---- Map positions ----

// A 4 x 3 map. Tile (1, 1): tile 5 on layer 0 (tag 3, above | bush | transparent), autotile 2 on
// layer 1, tile 7 on layer 2 (tag 4, row level). Tile (3, 0) is a wall, tile (2, 2) a chip outside
// the tables. Event 7 stands on tile (1, 1), an event that fades out on tile (0, 0).
class PositionSource : public SetVariableExCommand {
protected:
    void SetUp() override {
        SetVariableExCommand::SetUp();
        TestMap map(4, 3);
        map.SetTile(0, 1, 1, 5).SetTile(1, 1, 1, TestMap::AutotileId(2)).SetTile(2, 1, 1, 7);
        // The command reports chip flags in bits of its own: the three set here come back as 1 | 4
        // | 8 = 13, and the 0x100 of tile 7 comes back as 2.
        map.SetTerrainTag(TestMap::TileChip(5), 3).SetFlags(TestMap::TileChip(5), 0x10 | 0x40 | 0x200);
        map.SetTerrainTag(TestMap::TileChip(7), 4).SetFlags(TestMap::TileChip(7), 0x100);
        // With all four low bits set, the chip cannot be stood on, so code 2 reads 0 for tile (3,
        // 0) and its half tiles.
        map.SetTile(0, 3, 0, 6).SetFlags(TestMap::TileChip(6), 0x0F);
        map.SetTile(0, 2, 2, 100);
        world.SetMap(map.state);
        // AddEvent takes half tiles, so (2, 2) is the upper left half tile of tile (1, 1).
        Game_Event& solid = world.AddEvent(7, 2, 2);
        solid.graphicFile = "event.png";
        Game_Event& fading = world.AddEvent(8, 0, 0);
        fading.EraseOverTime(10);
    }
    // The arguments a and b carry the coordinates here, which is why the reading code goes into
    // the option word from bit 16 up.
    int32_t At(int code, int x, int y, int flags = 0) { return Read(Options(kPosition, kSet, flags, code), x, y); }
};

TEST_F(PositionSource, ReadingsOfTilesAndHalfTiles) {
    struct Case {
        const char* what;
        int code, x, y, flags;
        int32_t expected;
    };
    // Half-tile coordinates are halved to find the tile: (2, 3) and (3, 3) both lie on tile (1,
    // 1), and (6, 1) on the wall at (3, 0). Event 7 answers for half tile (2, 2) but not for (3,
    // 3). Codes 5 to 7, 8 to 10 and 17 to 19 each step through layers 0, 1 and 2, reading chip,
    // tag and flags. Where no layer is named, the tag 4 on layer 2 wins over the 3 on layer 0.
    const Case cases[] = {
        {"tag of the tile", 0, 1, 1, 0, 4},
        {"tag of the half tile: the top layer's", 0, 2, 3, kHalfTiles, 4},
        {"tag of an empty tile", 0, 0, 2, 0, 0},
        {"event on the tile", 1, 1, 1, 0, 7},
        {"event on the half tile", 1, 2, 2, kHalfTiles, 7},
        {"no event on the next half tile", 1, 3, 3, kHalfTiles, -1},
        {"an event fading out does not count", 1, 0, 0, 0, -1},
        {"tile may be stood on", 2, 1, 1, 0, 1},
        {"wall tile", 2, 3, 0, 0, 0},
        {"wall half tile", 2, 6, 1, kHalfTiles, 0},
        {"event stands there", 3, 1, 1, 0, 0},
        {"free tile", 3, 0, 1, 0, 1},
        {"top chip", 4, 1, 1, 0, TestMap::TileChip(7)},
        {"top chip of an empty tile", 4, 0, 2, 0, 0},
        {"chip on layer 0", 5, 1, 1, 0, TestMap::TileChip(5)},
        {"chip on layer 1", 6, 1, 1, 0, 2},
        {"chip on layer 2", 7, 1, 1, 0, TestMap::TileChip(7)},
        {"tag on layer 0", 8, 1, 1, 0, 3},
        {"tag on layer 1", 9, 1, 1, 0, 0},
        {"tag on layer 2 of the half tile", 10, 3, 3, kHalfTiles, 4},
        {"autotile without a map view", 11, 1, 1, 0, -1},
        {"autotile chip where there is none", 16, 0, 0, 0, -1},
        {"flags on layer 0: above, transparent, bush", 17, 1, 1, 0, 1 | 4 | 8},
        {"flags on layer 1", 18, 1, 1, 0, 0},
        {"flags on layer 2: row level", 19, 1, 1, 0, 2},
        {"flags of a chip outside the table", 17, 2, 2, 0, -1},
        {"unknown code", 20, 1, 1, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(At(c.code, c.x, c.y, c.flags), c.expected) << c.what;
}

TEST_F(PositionSource, AutotilesOfTheTopmostAutotileLayer) {
    TileLayerRenderer renderer;
    world.TakePopups();  // the test map names no images
    // The global only borrows this local object, so it must be cleared before the function
    // returns. The checks in between are all EXPECT, which never leave the test early.
    ShellState.CurrentTileRenderer = &renderer;
    // Tile (1, 1) holds autotile 2 on layer 1 under a plain tile on layer 2: its shape code with
    // each digit plus 1, and its chip; tile (0, 0) holds none.
    EXPECT_EQ(At(11, 1, 1), 1234 + 1111);
    EXPECT_EQ(At(16, 1, 1), TestMap::AutotileChip(2));
    EXPECT_EQ(At(11, 0, 0), -1);
    // On layer 2 an autotile comes first; the chip is given in the command numbering.
    CurrentMap.mapData.tiles[2][1][1] = TestMap::AutotileId(20);
    EXPECT_EQ(At(11, 1, 1), 1234 + 1111);
    EXPECT_EQ(At(16, 1, 1), 20);
    // The numbering for this version has no slots 16 to 31, so autotile 20 cannot be expressed and
    // the answer is -1.
    world.SetDataVersion(229);
    EXPECT_EQ(At(16, 1, 1), -1);
    ShellState.CurrentTileRenderer = nullptr;
}

TEST_F(PositionSource, VersionGates) {
    // Versions 203 to 317 read a half tile's tag from the half row below it, here the next tile row.
    world.SetDataVersion(250);
    // Half row 3 becomes 4, which is tile row 2. Tile (1, 2) is empty, hence 0 instead of the 4 on
    // tile (1, 1).
    EXPECT_EQ(At(0, 2, 3, kHalfTiles), 0);
    world.SetDataVersion(318);
    EXPECT_EQ(At(0, 2, 3, kHalfTiles), 4);
    // 202 and 318 lie just outside the two ends of the range, so together they pin its upper limit
    // and show that data before it reads the half tile itself.
    world.SetDataVersion(202);
    EXPECT_EQ(At(0, 2, 3, kHalfTiles), 4);
    // Older data numbers chips without autotile slots 16 to 31.
    world.SetDataVersion(229);
    EXPECT_EQ(At(5, 1, 1), TestMap::TileChip(5) - 16);
}

TEST_F(PositionSource, PositionOutsideTheMapIsReportedOnceInTestPlay) {
    // The report depends on this global, so its value is kept and put back at the end for the
    // tests that follow.
    const int savedTestPlay = TestPlay;
    TestPlay = 0;
    // Columns run from 0 to 3, so 4 is the first one outside. Without test play no report appears.
    At(5, 4, 0);
    EXPECT_TRUE(world.TakePopups().empty());
    TestPlay = 1;
    // Even in test play, data of version 229 gets no report.
    world.SetDataVersion(229);
    At(5, -1, 0);
    EXPECT_TRUE(world.TakePopups().empty());
    world.SetDataVersion(325);
    // Inside the map in half tiles, though outside in tiles.
    At(5, 7, 5, kHalfTiles);
    EXPECT_TRUE(world.TakePopups().empty());
    // The map's own lookup wraps: column 5 reads column 1.
    EXPECT_EQ(At(5, 5, 1), TestMap::TileChip(5));
    const std::vector<std::string> popups = world.TakePopups();
    // ASSERT rather than EXPECT, because the next lines index popups[0], which must exist.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("X 5 Y 1"), std::string::npos) << popups[0];
    // 3 is the last valid column of a map 4 tiles wide.
    EXPECT_NE(popups[0].find("X 3"), std::string::npos) << popups[0];
    // (8, 8) is outside in half tiles too, but a position has already been reported, so no second
    // popup appears.
    At(5, 8, 8, kHalfTiles);
    EXPECT_TRUE(world.TakePopups().empty());
    TestPlay = savedTestPlay;
}

// ---- Other values ----

class OtherSource : public SetVariableExCommand {
protected:
    void SetUp() override {
        SetVariableExCommand::SetUp();
        TestMap map(20, 15);
        map.state.mapData.header.tilesetNumber = 4;
        world.SetMap(map.state);
        // Event 3 is added before event 2 on the same half tile, so a search that took the first
        // one added would answer 3 instead of the lowest id, 2.
        world.AddEvent(3, 4, 2);
        world.AddEvent(2, 4, 2);
        world.AddEvent(9, 0, 0);
    }
    // The memory reader and scripted input belong to the platform layer, not to the fixture, and
    // would carry over into later tests. Only PadKind starts scripted input, hence the check
    // before stopping it.
    void TearDown() override {
        platform::SetMemoryReader(nullptr);
        if (platform::IsInputScripted()) platform::StopScriptedInput();
    }
    // The reading code is the first argument for this source. The last two parameters say which
    // map event or common event the commands run for, with -1 for none; codes 14 and 17 read these
    // back.
    int32_t Value(int code, int mapEvent = -1, int commonEvent = -1) {
        Normal(0) = -77;
        world.RunCommands({Ex(kNormalVariable0, Options(kOther), code)}, mapEvent, commonEvent);
        return Normal(0);
    }
};

TEST_F(OtherSource, ValuesOfTheGame) {
    InputState& input = TheInputState;
    // A key that is both pressed and held reads 2, and one that is only held reads 1. Decide and
    // cancel are set up to show the two cases.
    input.gameKeyPressed[kGameDecide] = 1;
    input.gameKeyHeld[kGameDecide] = 1;
    input.gameKeyHeld[kGameCancel] = 1;
    input.mouseWheel = -2;
    input.mouseDX = 5;
    input.mouseDY = -6;
    input.mouseX = 40;
    input.mouseY = 40;
    // The scroll position is in quarter pixels: 128 is 32 pixels, which takes the mouse x of 40 to
    // map pixel 72. Events 2 and 3 cover pixels 64 to 95 across and 32 to 63 down.
    CurrentMap.displayX = 4 * 32;
    CurrentScreenState.currentBgm = 3;
    CurrentScreenState.currentBgs = 12;
    // Temporary entries start at 10 for each kind. BGM 3 lies below that and is reported as it is,
    // while BGS 12 lies above and reads -1.
    SoundManager::pass.tempSoundFirst = {10, 10, 10};
    TheBasicSettings.byteSettings[BasicSettings::kByteCodePage] = 105;
    // The 5 bytes over 3 MB show that the result is rounded down. 4096 MB in bytes needs more than
    // 32 bits, so the shift has to be done on a long long.
    platform::SetMemoryReader([] { return platform::MemoryReading{(3LL << 20) + 5, 4096LL << 20}; });

    struct Case {
        const char* what;
        int code;
        int32_t expected;
    };
    const Case cases[] = {
        {"map id", 0, 1},
        {"BGM entry", 1, 3},
        {"BGS in a temporary entry", 2, -1},
        {"BGM position with nothing playing", 3, 0},
        {"BGS length with nothing loaded", 6, 0},
        {"decide pressed now", 7, 2},
        {"cancel held", 8, 1},
        {"sub key", 9, 0},
        {"wheel", 10, -2},
        {"mouse movement x", 11, 5},
        {"mouse movement y", 12, -6},
        // Pointer at map pixel (72, 40): inside the cells of events 2 and 3.
        {"event under the mouse: the lowest id", 13, 2},
        {"map width", 15, 20},
        {"map height", 16, 15},
        {"main interpreter idle", 18, -1},
        {"its line", 19, -1},
        {"mouse x", 20, 40},
        {"mouse y", 21, 40},
        {"working set in MB", 22, 3},
        {"free memory in MB", 23, 4096},
        {"language of code-page slot 105 mod 100: English", 24, 2},
        {"tile set", 25, 4},
        {"map events", 26, 3},
        {"no pad", 27, -1},
        {"unknown code", 28, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Value(c.code), c.expected) << c.what;

    EXPECT_EQ(Value(14, 3), 3);
    EXPECT_EQ(Value(17, -1, 6), 6);
    TheBasicSettings.byteSettings[BasicSettings::kByteCodePage] = 12;
    EXPECT_EQ(Value(24), 0);
    input.mouseX = 0;
    input.mouseY = 10;
    // With the view unscrolled, the pointer is at map pixel (0, 10), inside the cell of event 9.
    // Moving it down to y 200 leaves it over no event.
    CurrentMap.displayX = 0;
    EXPECT_EQ(Value(13), 9);
    input.mouseY = 200;
    EXPECT_EQ(Value(13), -1);

    // Interpreters wait while a transfer to another map is pending; a command that runs then reads
    // the map it goes to.
    ShellState.transferPending = 1;
    ShellState.transferTarget = {9, 0, 0};
    EventInterpreter self;
    // Calls the command function directly, as an interpreter run would wait for the transfer. The
    // 9 read back is the map number, the first value of the target.
    CmdSetVariableEx(self, Ex(kNormalVariable0, Options(kOther), 0));
    EXPECT_EQ(Normal(0), 9);
}

TEST_F(OtherSource, MainInterpreterDeepestCallAndLine) {
    std::vector<CommonEventRecord> events(13, testsupport::Common({}));
    // The event reads the running interpreter from within. Code 18 gives 500000 plus the common
    // event number 12, and code 19 gives 1 because the command that asks is the second, counted
    // from 0.
    events[12] = testsupport::Common({Ex(kNormalVariable0, Options(kOther), 18), Ex(kNormalVariable0 + 1, Options(kOther), 19)});
    world.SetCommonEvents(events);
    EventInterpreter& main = CurrentScreenState.mainInterpreter;
    // The list must be filled first, since the commands are taken from it. The -1 says that no map
    // event is behind the run.
    main.Start(CommonEventList.events[12].commands, -1, 12);
    world.RunFrame(main);
    EXPECT_EQ(Normal(0), 500012);
    EXPECT_EQ(Normal(1), 1);
}

TEST_F(OtherSource, MusicPositionAndLength) {
    const SoundKit savedKit = ActiveSoundKit;
    SoundKit kit = savedKit;
    // Only these five functions are replaced, and the sound ones ignore their handle, so a reading
    // works without a real sound. The MIDI length depends on the list id, so list 3 giving 3000
    // shows that the right id was passed.
    kit.isSoundPlaying = [](int) { return true; };
    kit.getPositionMs = [](int) -> int64_t { return 1234; };
    kit.getLengthMs = [](int) -> int64_t { return 60000; };
    kit.midiPositionMs = [] { return 777; };
    kit.midiLengthMs = [](int listId) { return listId * 1000; };
    ActiveSoundKit = kit;
    const int savedBgm = SoundManager.currentBgm, savedBgs = SoundManager.currentBgs;
    const uint8_t savedMidi = SoundManager.currentIsMidi;
    const int32_t savedList = SoundManager.midiListId;
    // Gives the BGS a handle for codes 4 and 6 to ask about. Codes 3 and 5 read the BGM, and the
    // MIDI flag set below sends them to the MIDI functions instead.
    SoundManager.currentBgs = 41;
    EXPECT_EQ(Value(4), 1234);
    EXPECT_EQ(Value(6), 60000);
    SoundManager.currentIsMidi = 1;
    SoundManager.midiListId = 3;
    EXPECT_EQ(Value(3), 777);
    EXPECT_EQ(Value(5), 3000);
    SoundManager.currentBgm = savedBgm;
    SoundManager.currentBgs = savedBgs;
    SoundManager.currentIsMidi = savedMidi;
    SoundManager.midiListId = savedList;
    ActiveSoundKit = savedKit;
}

TEST_F(OtherSource, PadKind) {
    platform::StartScriptedInput();
    platform::InputFrame frame;
    // A pad must be connected for the kind to count: without one, code 27 reads -1 whatever
    // padIsXInput says.
    frame.pad.connected = true;
    platform::SetInputFrame(frame);
    TheInputState.padIsXInput = true;
    EXPECT_EQ(Value(27), 1);
    TheInputState.padIsXInput = false;
    EXPECT_EQ(Value(27), 0);
}

// ---- Pictures, assignments, targets ----

TEST_F(SetVariableExCommand, MissingPicturesAnswerAsNone) {
    // The first reading names the picture through variable 5, the second gives 42 directly.
    // Neither picture exists, and the answer for that depends on the code: 0 for code 9, -1 for
    // code 0.
    Normal(5) = 42;
    EXPECT_EQ(Read(Options(kPicture), kNormalVariable0 + 5, 9), 0);
    EXPECT_EQ(Read(Options(kPicture), 42, 0), -1);
}

TEST_F(SetVariableExCommand, AssignmentsClampAndNeverOverflow) {
    world.SetMap(TestMap(30, 20).state);
    // Sources: the map width (30), a missing character (-1) and the mouse wheel (0).
    const int width = Options(kOther), missing = Options(kCharacter);
    struct Case {
        const char* what;
        int32_t current;
        int assign, source, a, flags;
        int32_t expected;
    };
    // The limits are plus and minus 2000000000, or 999999 with the six-digit flag. 100000000 * 30
    // is 3000000000, beyond int32_t, so the product has to be formed in a wider type before
    // clamping. INT32_MIN / -1 does not fit either, and in 32-bit arithmetic both it and its
    // remainder are undefined in C++. The absolute value is that of the source, |-1| = 1; the
    // current 5 plays no part.
    const Case cases[] = {
        {"=", 5, kSet, width, 15, 0, 30},
        {"+= a missing character subtracts 1", 5, kAddTo, missing, 99, 0, 4},
        {"-=", 5, kSubFrom, width, 15, 0, -25},
        {"*= clamps", 100000000, kMulBy, width, 15, 0, 2000000000},
        {"+= clamps", 1999999990, kAddTo, width, 15, 0, 2000000000},
        {"-= clamps", -1999999990, kSubFrom, width, 15, 0, -2000000000},
        {"/= 0 counts as / 1", 7, kDivBy, width, 10, 0, 7},
        {"remainder by 0 is 0", 7, kRemBy, width, 10, 0, 0},
        {"INT_MIN / -1 clamps", INT32_MIN, kDivBy, missing, 99, 0, 2000000000},
        {"INT_MIN remainder -1", INT32_MIN, kRemBy, missing, 99, 0, 0},
        {"remainder", 65, kRemBy, width, 15, 0, 5},
        {"at least", 5, kAtLeast, width, 15, 0, 30},
        {"at most", 5, kAtMost, width, 15, 0, 5},
        {"absolute value", 5, kAbs, missing, 99, 0, 1},
        {"six digits", 100000000, kMulBy, width, 15, kSixDigits, 999999},
        {"code 9 stores nothing", 5, kFirstSilent, width, 15, 0, 5},
        {"code 15 stores nothing", 5, 15, width, 15, 0, 5},
    };
    for (const Case& c : cases) {
        Normal(0) = c.current;
        // Combines the bits by hand, because c.source is already shifted and Options would shift
        // it a second time.
        world.RunCommands({Ex(kNormalVariable0, c.source | c.assign << 8 | c.flags, c.a)});
        EXPECT_EQ(Normal(0), c.expected) << c.what;
    }
}

TEST_F(SetVariableExCommand, IndirectTargetsShortCommandsAndUnknownSources) {
    world.SetMap(TestMap(30, 20).state);
    // A small number in the target variable names a normal variable; a larger one is used as is.
    Normal(0) = 5;
    world.RunCommands({Ex(kNormalVariable0, Options(kOther, kSet, kIndirect), 15)});
    EXPECT_EQ(Normal(5), 30);
    Normal(0) = kNormalVariable0 + 3;
    Normal(3) = 2;
    // The addition works on the variable pointed to, 2 + 30 = 32, and the one holding the number
    // keeps its value.
    world.RunCommands({Ex(kNormalVariable0, Options(kOther, kAddTo, kIndirect), 15)});
    EXPECT_EQ(Normal(3), 32);
    EXPECT_EQ(Normal(0), kNormalVariable0 + 3);

    // Missing arguments read 0: source 3 code 0 is the map id; without an option word nothing.
    Normal(1) = -1;
    world.RunCommands({Plain(kSetVariableEx, {kNormalVariable0 + 1, Options(kOther)})});
    EXPECT_EQ(Normal(1), 1);
    Normal(1) = -1;
    // One command has a target but no options, the other no arguments at all; both must run
    // without storing anything.
    world.RunCommands({Plain(kSetVariableEx, {kNormalVariable0 + 1}), Plain(kSetVariableEx)});
    EXPECT_EQ(Normal(1), -1);
    // An unknown source stores nothing and asks for no refresh.
    EventInterpreter self;
    // Cleared by hand, and the command is called directly, so that the flag shows the effect of
    // that one call.
    CurrentMap.refreshRequested = 0;
    CmdSetVariableEx(self, Ex(kNormalVariable0 + 1, Options(7), 0));
    EXPECT_EQ(Normal(1), -1);
    EXPECT_EQ(CurrentMap.refreshRequested, 0);
    // The counterpart with a known source: a stored value does ask for a refresh of the map.
    CmdSetVariableEx(self, Ex(kNormalVariable0 + 1, Options(kOther), 15));
    EXPECT_EQ(CurrentMap.refreshRequested, 1);
}

}  // namespace
