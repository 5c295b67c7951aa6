// The player-move, chip-setting, tile-set and tile-overwrite commands: their arguments, the two
// chip numberings, and what each changes.
#include <gtest/gtest.h>

#include "data/basic_settings.h"
#include "interpreter/commands/map.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "map/tile_numbering.h"
#include "pictures/screen_state.h"
#include "shell/shell_state.h"
#include "support/interpreter_world.h"
#include "support/map_fixture.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::Var;

using testsupport::Plain;

constexpr int32_t kVariable0 = 2000000;

class TileCommands : public ::testing::Test {
protected:
    TileCommands() {
        testsupport::TestMap(6, 5, 40).Apply();
        main.Reset(true);
    }
    // Game data of the current numbering (230, UTF-8) or of the older one.
    void UseCurrentNumbering(bool current) {
        world.SetDataVersion(current ? 230 : 229);
        TheBasicSettings.utf8Flag = current ? 1 : 0;
    }
    static int32_t Tile(int layer, int x, int y) {
        return CurrentMap.mapData.tiles[static_cast<size_t>(layer)][static_cast<size_t>(x)][static_cast<size_t>(y)];
    }

    testsupport::InterpreterWorld world;
    EventInterpreter& main = CurrentScreenState.mainInterpreter;
};

TEST_F(TileCommands, PlayerMoveCommandsSetAndClearTheFlag) {
    EXPECT_TRUE(CmdAllowPlayerMove(main, Plain(230)));
    EXPECT_EQ(CurrentScreenState.allowPlayerMove, 1);
    EXPECT_TRUE(CmdDisallowPlayerMove(main, Plain(231)));
    EXPECT_EQ(CurrentScreenState.allowPlayerMove, 0);
}

TEST_F(TileCommands, ChipNumbersOfTheOlderNumbering) {
    struct Case {
        bool current;
        int n, direction, expected;
    };
    for (const Case& c : std::vector<Case>{{true, 20, 1, 20},
                                           {false, 15, 1, 15},
                                           {false, 16, 1, 32},
                                           {false, 40, 1, 56},
                                           {false, 15, -1, 15},
                                           {false, 16, -1, -1},
                                           {false, 31, -1, -1},
                                           {false, 48, -1, 32},
                                           {false, 48, 0, 48}}) {
        UseCurrentNumbering(c.current);
        EXPECT_EQ(ConvertCommandChipNumber(c.n, c.direction), c.expected)
            << c.current << " " << c.n << " " << c.direction;
    }
}

TEST_F(TileCommands, ChipSettingTakesALiteralOrAVariable) {
    UseCurrentNumbering(false);
    SetNumberVariable(kVariable0, 20);
    EXPECT_TRUE(CmdChangeChipSetting(main, Plain(240, {kVariable0, kTileWall})));
    EXPECT_EQ(CurrentMap.tileFlags[36], kTileWall);  // the variable's 20 is ChipNumber 36
    EXPECT_TRUE(CmdChangeChipSetting(main, Plain(240, {20, kTileBush})));
    EXPECT_EQ(CurrentMap.tileFlags[44], kTileBush);  // the literal 20 is tile 12: ChipNumber 44
    EXPECT_EQ(ShellState.TileImageReloadPending, 1);
    // The flags are taken as stored, never as a variable.
    EXPECT_TRUE(CmdChangeChipSetting(main, Plain(240, {20, Var(1)})));
    EXPECT_EQ(CurrentMap.tileFlags[44], Var(1));
    EXPECT_TRUE(CmdChangeChipSetting(main, Plain(240, {-1000000, 0})));
    EXPECT_EQ(CurrentMap.tileFlags, CurrentMap.tileFlagsBackup);
}

TEST_F(TileCommands, TileSetNumberIsResolved) {
    TilesetRecord second;
    second.imageFiles[0] = "Second.png";
    CurrentMap.tilesets.tilesets.push_back(second);
    SetNumberVariable(kVariable0, 1);
    EXPECT_TRUE(CmdChangeTileset(main, Plain(241, {kVariable0})));
    EXPECT_EQ(CurrentMap.tilesetImage, "Second.png");
}

TEST_F(TileCommands, TileOverwriteResolvesItsRectangle) {
    UseCurrentNumbering(true);
    SetNumberVariable(kVariable0, 2);
    SetNumberVariable(Var(1), 3);
    // Layer 2 (index 1), x from a variable, y 1, 3 x 2 from variables, autotile 4.
    EXPECT_TRUE(CmdTileOverwrite(main, Plain(242, {2, kVariable0, 1, Var(1), kVariable0, 4})));
    EXPECT_EQ(Tile(1, 2, 1), 5 * kAutotileIdUnit + 214);   // top-left corner of the block
    EXPECT_EQ(Tile(1, 3, 2), 5 * kAutotileIdUnit + 4422);  // bottom edge
    EXPECT_EQ(Tile(1, 5, 1), kEmptyTileId);
    // A short command reads its missing arguments as 0: layer 0 does not exist.
    const auto before = CurrentMap.mapData.tiles;
    EXPECT_TRUE(CmdTileOverwrite(main, Plain(242, {})));
    // Nor does a layer at the bottom of the int range (its index is not computed past it).
    EXPECT_TRUE(CmdTileOverwrite(main, Plain(242, {INT32_MIN, 0, 0, 1, 1, 4})));
    EXPECT_EQ(CurrentMap.mapData.tiles, before);
}

}  // namespace
