// The tile numbering with its autotile shape code, and the changes events make to the map's
// tiles: chip flags, tile sets and the tile overwrite with its autotile repair.
#include "map/tile_edits.h"

#include <gtest/gtest.h>

#include "map/game_map_state.h"
#include "map/tile_numbering.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/map_fixture.h"

namespace {

using testsupport::MapGlobals;
using testsupport::TestMap;

constexpr int32_t kWater = 3;  // autotile 3: TileIds 400,000 + shape
// A chip's group is one above its number because group 1 is the empty slot, chip 0; autotile 1
// therefore starts at 2 * kAutotileIdUnit.
constexpr int32_t kWaterGroup = (kWater + 1) * kAutotileIdUnit;

// Vertical continuation counts 1 and horizontal 2, so both give 3. The diagonal matters only when
// both sides continue, and then turns 3 into 4.
TEST(TileNumbering, CornerKindsAndTheShapeCode) {
    struct Case {
        bool vertical, horizontal, diagonal;
        int kind;
    };
    for (const Case& c : std::vector<Case>{{false, false, false, 0},
                                           {false, false, true, 0},
                                           {true, false, false, 1},
                                           {true, false, true, 1},
                                           {false, true, false, 2},
                                           {false, true, true, 2},
                                           {true, true, false, 3},
                                           {true, true, true, 4}})
        EXPECT_EQ(AutotileCornerKind(c.vertical, c.horizontal, c.diagonal), c.kind)
            << c.vertical << c.horizontal << c.diagonal;
    // Flags row by row from the top-left; the cell itself is flag 4.
    EXPECT_EQ(AutotileNeighbourCode({true, true, true, true, true, true, true, true, true}), 4444);
    // The cell's own flag adds nothing to the code: with no neighbour set, each of the four
    // corners is kind 0.
    EXPECT_EQ(AutotileNeighbourCode({false, false, false, false, true, false, false, false, false}), 0);
    // Above and left continue, the corner between them does not; right and below do not.
    EXPECT_EQ(AutotileNeighbourCode({false, true, false, true, true, false, false, false, false}), 3120);
}

TEST(TileNumbering, TileIdsToChips) {
    EXPECT_EQ(ChipOfTileId(0), kFirstTileChip);
    // The shape digits do not affect the chip: the empty slot with shape 4444 is still chip 0.
    EXPECT_EQ(ChipOfTileId(kEmptyTileId + 4444), 0);
    EXPECT_EQ(ChipOfTileId(2 * kAutotileIdUnit), 1);
    EXPECT_EQ(ChipOfTileId(kAutotileIdEnd - 1), kAutotileCount);
    // The end is exclusive: one id lower still belongs to the last autotile.
    EXPECT_EQ(ChipOfTileId(kAutotileIdEnd), kNoChip);
    EXPECT_EQ(ChipOfTileId(-1), kNoChip);
    // Quarters read the four shape digits from the left: in 4321, quarter 0 is the 4 and quarter 3
    // the 1.
    EXPECT_EQ(AutotileQuarterKind(kWaterGroup + 4321, 0), 4);
    EXPECT_EQ(AutotileQuarterKind(kWaterGroup + 4321, 3), 1);
    // Quarter 1 of 4951 is the digit 9. Kinds stop at 4, so the answer is -1.
    EXPECT_EQ(AutotileQuarterKind(kWaterGroup + 4951, 1), -1);
}

class TileEdits : public ::testing::Test {
protected:
    // A 6 x 5 map: layer 0 tile 0 everywhere, nothing on the other layers.
    void SetUp() override {
        TestMap map(6, 5);
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 5; ++y) map.SetTile(0, x, y, 0);
        map.Apply();
    }
    // The tiles are indexed by layer, then column, then row.
    static int32_t At(int layer, int x, int y) {
        return CurrentMap.mapData.tiles[static_cast<size_t>(layer)][static_cast<size_t>(x)][static_cast<size_t>(y)];
    }
    MapGlobals globals;
};

TEST_F(TileEdits, ACellInsideTheSameAutotileStaysWhole) {
    OverwriteTiles(1, 0, 0, 6, 5, kWater);
    // Writing the same autotile again takes the shape from the neighbours, which still match, so
    // the cell gets 4444 and not the shape of a lone cell.
    OverwriteTiles(1, 2, 2, 1, 1, kWater);
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 5; ++y) EXPECT_EQ(At(1, x, y), kWaterGroup + 4444) << x << "," << y;
}

TEST_F(TileEdits, ALoneAutotileCellHasNoNeighboursAndChangesNoTile) {
    OverwriteTiles(1, 2, 2, 1, 1, kWater);
    EXPECT_EQ(At(1, 2, 2), kWaterGroup + 0);
    EXPECT_EQ(At(1, 1, 2), kEmptyTileId);
    // The overwrite stays on its own layer: the floor under the new cell is still tile 0.
    EXPECT_EQ(At(0, 2, 2), 0);
}

TEST_F(TileEdits, APlainTileReshapesTheAutotileCellsItTouches) {
    OverwriteTiles(1, 0, 0, 6, 5, kWater);
    OverwriteTiles(1, 2, 2, 1, 1, kFirstTileChip + 5);
    // A plain chip is stored as its TileId, counted from kFirstTileChip, with no shape digits.
    EXPECT_EQ(At(1, 2, 2), 5);
    // Left of the hole: the right neighbour is gone; the corners beside it lose their diagonal.
    EXPECT_EQ(At(1, 1, 2), kWaterGroup + 4141);
    // Mirror of the cell above: the left side is gone, so both left quarters have vertical
    // continuation only (1) and both right ones stay 4.
    EXPECT_EQ(At(1, 3, 2), kWaterGroup + 1414);
    // Nothing continues below, so the two bottom quarters keep just their horizontal side, kind 2.
    EXPECT_EQ(At(1, 2, 1), kWaterGroup + 4422);
    // This cell meets the hole at its bottom-right corner only: both sides continue without the
    // diagonal, so the last digit drops from 4 to 3.
    EXPECT_EQ(At(1, 1, 1), kWaterGroup + 4443);
    EXPECT_EQ(At(1, 0, 0), kWaterGroup + 4444);  // untouched
}

TEST_F(TileEdits, TheMapEdgeContinuesEveryAutotile) {
    OverwriteTiles(1, 0, 0, 2, 5, kWater);
    // The cells beyond the top and left edges count as water; otherwise this corner cell would
    // have open sides.
    EXPECT_EQ(At(1, 0, 0), kWaterGroup + 4444);
    EXPECT_EQ(At(1, 1, 0), kWaterGroup + 4141);  // its right side is open
}

TEST_F(TileEdits, RectanglesAreClippedAndOutOfRangeArgumentsChangeNothing) {
    // Ten by ten from (4, 3) is cut to columns 4 and 5 and rows 3 and 4.
    OverwriteTiles(0, 4, 3, 10, 10, kFirstTileChip + 7);
    EXPECT_EQ(At(0, 5, 4), 7);
    EXPECT_EQ(At(0, 3, 3), 0);
    const auto before = CurrentMap.mapData.tiles;
    struct Case {
        int layer;
        int32_t x, y, width, height, chip;
    };
    // The cases are an empty and a negative size, a layer on either side of 0 to 2, a start just
    // outside the map, and a chip one past the flag table or below zero.
    for (const Case& c : std::vector<Case>{{0, 1, 1, 0, 3, kFirstTileChip + 1},
                                           {0, 1, 1, 3, -2, kFirstTileChip + 1},
                                           {-1, 1, 1, 1, 1, kFirstTileChip + 1},
                                           {3, 1, 1, 1, 1, kFirstTileChip + 1},
                                           {0, -1, 1, 1, 1, kFirstTileChip + 1},
                                           {0, 6, 1, 1, 1, kFirstTileChip + 1},
                                           {0, 1, 5, 1, 1, kFirstTileChip + 1},
                                           {0, 1, 1, 1, 1, static_cast<int32_t>(CurrentMap.tileFlags.size())},
                                           {0, 1, 1, 1, 1, -1}}) {
        // The cases share one map and one snapshot, so a change made by one case also fails the
        // cases after it.
        OverwriteTiles(c.layer, c.x, c.y, c.width, c.height, c.chip);
        EXPECT_EQ(CurrentMap.mapData.tiles, before) << c.layer << " " << c.x << " " << c.y << " " << c.chip;
    }
}

TEST_F(TileEdits, ChipFlagsAndTileSets) {
    TilesetRecord second;
    second.imageFiles[0] = "Other.png";
    second.imageFiles[1] = "Lava.png";
    second.chipFlags.assign(40, 0);
    second.chipFlags[33] = kTileWall;
    // The new record lands at index 1, which makes 2 the first index without a tile set.
    CurrentMap.tilesets.tilesets.push_back(second);

    SetChipFlags(32, kTileAbove);
    EXPECT_EQ(CurrentMap.tileFlags[32], kTileAbove);
    // The backup keeps the tile set's own flags, which is what RestoreChipFlags later copies back.
    EXPECT_EQ(CurrentMap.tileFlagsBackup[32], 0);
    EXPECT_EQ(ShellState.TileImageReloadPending, 1);
    SetChipFlags(ChipFlagCount(), kTileAbove);  // beyond the table: nothing
    EXPECT_EQ(CurrentMap.tileFlags.size(), CurrentMap.tileFlagsBackup.size());

    ChangeMapTileset(1);
    EXPECT_EQ(CurrentMap.tilesetImage, "Other.png");
    // Image 0 of a record is the tile set itself, so its image 1 becomes autotile image 0.
    EXPECT_EQ(CurrentMap.autotileImages[0], "Lava.png");
    EXPECT_EQ(ShellState.EventSpriteRefreshPending, 1);
    // Clearing the wall in the live table gives the restore a difference to undo.
    SetChipFlags(33, 0);
    RestoreChipFlags();  // the new tile set's flags are the ones restored
    EXPECT_EQ(CurrentMap.tileFlags[33], kTileWall);
    EXPECT_EQ(At(0, 0, 0), 0);  // the layers keep their tiles

    ChangeMapTileset(2);  // no such tile set
    EXPECT_EQ(CurrentMap.tilesetImage, "Other.png");
}

TEST_F(TileEdits, ChipImageModeMarksTheRowRunsDirty) {
    ShellState.TileRunTableDirty = 0;
    OverwriteTiles(0, 0, 0, 1, 1, kFirstTileChip + 1);
    EXPECT_EQ(ShellState.TileRunTableDirty, 0);
    CurrentScreenState.mapDrawMode = 1;
    // The cell already holds this tile from the first overwrite, so the mark does not depend on a
    // tile value changing.
    OverwriteTiles(0, 0, 0, 1, 1, kFirstTileChip + 1);
    EXPECT_EQ(ShellState.TileRunTableDirty, 1);
}

}  // namespace
