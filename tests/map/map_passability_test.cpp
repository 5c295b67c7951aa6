#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/game_map_state.h"
#include "support/map_fixture.h"

namespace {

using namespace testsupport;

// Tile-set tiles of the small map below and their flags.
constexpr int32_t kFloor = 1;
constexpr int32_t kWall = 2;
constexpr int32_t kTransparent = 3;      // 0x200: the layer below decides
constexpr int32_t kTransparentWall = 4;  // 0x20F: transparent, but a wall all the same
constexpr int32_t kQuarterTopLeft = 5;   // quarter mode, top-left quarter solid
constexpr int32_t kAbove = 6;            // drawn above; the point test looks below it
constexpr int32_t kOutsideTable = 500;   // a tile the flag table does not reach
constexpr int32_t kEdgeAutotile = 3;     // autotile 3 blocks moving down, left and right

// 4 x 3 tiles (8 x 6 half tiles). Layer 0 is floor unless said:
//   (0,0) empty on every layer       (1,0) wall              (2,0) chip outside the table
//   (3,0) quarter chip, top-left     (0,1) wall, layer 1 transparent
//   (1,1) floor, layer 1 transparent (2,1) autotile 3 (0x07) (3,1) floor
//   (0,2) floor, layer 1 transparent wall   (1,2) floor
//   (2,2) wall, layer 2 above        (3,2) floor, layer 2 above
TestMap PassabilityMap() {
    TestMap map(4, 3);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) map.SetTile(0, x, y, kFloor);
    map.SetTile(0, 0, 0, kEmptyTileId)
        .SetTile(0, 1, 0, kWall)
        .SetTile(0, 2, 0, kOutsideTable)
        .SetTile(0, 3, 0, kQuarterTopLeft)
        .SetTile(0, 0, 1, kWall)
        .SetTile(1, 0, 1, kTransparent)
        .SetTile(1, 1, 1, kTransparent)
        .SetTile(0, 2, 1, TestMap::AutotileId(kEdgeAutotile))
        .SetTile(1, 0, 2, kTransparentWall)
        .SetTile(0, 2, 2, kWall)
        .SetTile(2, 2, 2, kAbove)
        .SetTile(2, 3, 2, kAbove);
    map.SetFlags(TestMap::TileChip(kWall), kTileWall)
        .SetFlags(TestMap::TileChip(kTransparent), kTileTransparent)
        .SetFlags(TestMap::TileChip(kTransparentWall), kTileTransparent | kTileWall)
        .SetFlags(TestMap::TileChip(kQuarterTopLeft), kTileQuarterMode | kTileBlocksUp)
        .SetFlags(TestMap::TileChip(kAbove), kTileAbove)
        .SetFlags(TestMap::AutotileChip(kEdgeAutotile), kTileBlocksDown | kTileBlocksLeft | kTileBlocksRight);
    return map;
}

TEST(MapPassability, PointTestOverEveryHalfTile) {
    MapGlobals globals;
    PassabilityMap().Apply();
    const std::vector<std::string> expected = {
        "..#####.",  // empty cell, wall, chip outside the table, top-left quarter solid
        "..####..",
        "##......",  // transparent over wall, transparent over floor, autotile, floor
        "##......",
        "##..##..",  // transparent wall, floor, above over wall, above over floor
        "##..##..",
    };
    std::vector<std::string> seen;
    for (int y = 0; y < 6; ++y) {
        std::string row;
        for (int x = 0; x < 8; ++x) row += CurrentMap.IsPassableAt(x, y) ? '.' : '#';
        seen.push_back(row);
    }
    EXPECT_EQ(seen, expected);
    // Outside a bounded map nothing is passable; a looping axis wraps.
    EXPECT_FALSE(CurrentMap.IsPassableAt(-1, 2));
    EXPECT_FALSE(CurrentMap.IsPassableAt(8, 2));
    CurrentMap.loopX = 1;
    EXPECT_TRUE(CurrentMap.IsPassableAt(-1, 2));  // reads half column 7
    EXPECT_FALSE(CurrentMap.IsPassableAt(8, 2));  // reads half column 0: transparent over wall
}

TEST(MapPassability, StepTestsOfTheSmallMap) {
    MapGlobals globals;
    PassabilityMap().Apply();
    struct Case {
        int32_t x, y;
        int direction;
        int32_t stepUnit;
        bool fullHeight;
        bool passable;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, 0, 1, false, true, "feet on a cell empty on every layer (chip 0 judged in layer 0)"},
        {4, 0, 0, 1, false, false, "feet on a chip outside the flag table"},
        {2, 2, 6, 1, false, true, "transparent chip over floor"},
        {0, 2, 0, 1, false, false, "transparent chip over a wall"},
        {0, 4, 0, 1, false, false, "transparent chip that is a wall itself"},
        {4, 2, 6, 1, false, false, "leaving the autotile through its right edge"},
        {5, 2, 6, 1, false, false, "right half of the autotile, moving right"},
        {3, 2, 6, 1, false, true, "right foot on the autotile's left half, moving right"},
        {4, 2, 4, 1, false, false, "leaving the autotile through its left edge"},
        {3, 2, 4, 1, false, false, "right foot on the autotile's left half, moving left"},
        {5, 2, 4, 1, false, true, "moving left inside the autotile"},
        {4, 2, 2, 1, false, false, "feet on the autotile's lower half, moving down"},
        {4, 1, 2, 1, false, true, "feet on the autotile's upper half, moving down"},
        {4, 1, 2, 2, false, false, "whole-tile steps: any blocked direction blocks"},
        {6, 0, 0, 1, false, true, "quarter chip: feet in the open lower quarters"},
        {6, -1, 0, 1, true, false, "quarter chip: full-height feet in the solid top-left quarter"},
        {6, 0, 0, 2, false, false, "quarter chip with whole-tile steps: any solid quarter blocks"},
        {7, 2, 0, 1, false, false, "the last half column sticks out of the map"},
        {6, -1, 0, 1, false, false, "a row above the map for a character of normal height"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrentMap.IsPassable(c.x, c.y, c.direction, c.stepUnit, c.fullHeight), c.passable) << c.what;
}

TEST(MapPassability, ChipsAndValidPositions) {
    MapGlobals globals;
    TestMap map(3, 2);
    map.SetTile(0, 2, 0, 7).SetTile(1, 0, 1, TestMap::AutotileId(5)).SetTile(2, 1, 1, -4);
    map.Apply();
    EXPECT_EQ(CurrentMap.ChipAt(4, 0, 0), 39);   // tile 7
    EXPECT_EQ(CurrentMap.ChipAt(-1, 0, 0), 39);  // wraps to the last column on a map that does not loop
    EXPECT_EQ(CurrentMap.ChipAt(1, 3, 1), 5);    // autotile 5
    EXPECT_EQ(CurrentMap.ChipAt(0, 0, 1), 0);    // the empty slot
    EXPECT_EQ(CurrentMap.ChipAt(2, 2, 2), -1);   // a negative TileId is no chip
    EXPECT_EQ(CurrentMap.ChipAt(0, 0, 3), -1);

    EXPECT_TRUE(CurrentMap.IsValid(4, 2, false));
    EXPECT_FALSE(CurrentMap.IsValid(5, 0, false));  // 2w - 1
    EXPECT_FALSE(CurrentMap.IsValid(0, 3, false));  // 2h - 1
    EXPECT_FALSE(CurrentMap.IsValid(0, -1, false));
    EXPECT_TRUE(CurrentMap.IsValid(0, -1, true));  // a full-height character may stand above row 0
    EXPECT_FALSE(CurrentMap.IsValid(0, -2, true));
    CurrentMap.loopX = CurrentMap.loopY = 1;
    EXPECT_TRUE(CurrentMap.IsValid(-9, 40, false));

    Game_MapState empty;
    empty.mapData.header.width = 0;
    EXPECT_EQ(empty.ChipAt(0, 0, 0), -1);
}

TEST(MapPassability, BushCounterAndTerrain) {
    MapGlobals globals;
    constexpr int32_t kBush = 1, kCounter = 2, kTagged = 3, kPlain = 4;
    TestMap map(4, 3);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) map.SetTile(0, x, y, kPlain);
    map.SetTile(0, 0, 1, kBush).SetTile(0, 1, 1, kBush).SetTile(1, 2, 1, kCounter).SetTile(1, 3, 2, kTagged);
    map.SetFlags(TestMap::TileChip(kBush), kTileBush).SetFlags(TestMap::TileChip(kCounter), kTileCounter);
    map.SetTerrainTag(TestMap::TileChip(kTagged), 7).SetTerrainTag(TestMap::TileChip(kPlain), 2);
    map.Apply();

    EXPECT_TRUE(CurrentMap.IsBush(0, 1));   // both feet on bush (tiles (0,1) and (0,1))
    EXPECT_TRUE(CurrentMap.IsBush(1, 1));   // feet on (0,1) and (1,1)
    EXPECT_FALSE(CurrentMap.IsBush(3, 1));  // right foot on plain ground

    // The counter is tile (2,1): half columns 4 and 5. A character at x = 6 has it half a tile to
    // its left, which counts with half-tile steps only.
    EXPECT_TRUE(CurrentMap.IsCounter(4, 2));
    EXPECT_TRUE(CurrentMap.IsCounter(6, 2));
    TheBasicSettings.byteSettings[8] = 1;
    EXPECT_TRUE(CurrentMap.IsCounter(4, 2));
    EXPECT_FALSE(CurrentMap.IsCounter(6, 2));
    TheBasicSettings.byteSettings[8] = 0;

    // At x = 7 the tagged tile of layer 1 lies under the left foot only (the right foot wraps to
    // half column 0); the first layer with a tag wins over the layer 0 tags under both feet.
    EXPECT_EQ(CurrentMap.TerrainTag(7, 3), 7);
    EXPECT_EQ(CurrentMap.TerrainTag(2, 3), 2);

    CurrentMap.mapId = -1;
    EXPECT_FALSE(CurrentMap.IsBush(0, 1));
    EXPECT_FALSE(CurrentMap.IsCounter(4, 2));
    EXPECT_EQ(CurrentMap.TerrainTag(7, 3), 0);
}

TEST(MapPassability, EmptyFlagTableAnswersWithoutFlags) {
    MapGlobals globals;
    TestMap map(2, 2);
    map.state.tileFlags.clear();
    map.state.terrainTags.clear();
    map.Apply();
    EXPECT_FALSE(CurrentMap.IsBush(0, 0));
    EXPECT_FALSE(CurrentMap.IsCounter(1, 1));
    EXPECT_EQ(CurrentMap.TerrainTag(0, 0), 0);
    EXPECT_FALSE(CurrentMap.IsPassable(0, 0, 2, 1, false));
    EXPECT_FALSE(CurrentMap.IsPassableAt(0, 0));
}

}  // namespace
