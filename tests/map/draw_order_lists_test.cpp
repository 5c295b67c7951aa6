// The draw order of the map: which characters and tile rows Next hands out, in which order, for
// characters placed on synthetic positions (640 x 480 screen, 32-pixel tiles: 4-pixel sub-rows,
// 8 to a tile row).
#include "map/draw_order_lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "map/game_map_state.h"
#include "map/game_player.h"
#include "map/tile_layer_renderer.h"
#include "support/map_fixture.h"

namespace {

using testsupport::EventAt;
using testsupport::MapGlobals;
using testsupport::TestMap;

int32_t TileRow(int r) {
    return kDrawEntryTileRowBase - r;
}

// A character standing on tile row `row`, column `column`, lowered by `pixels`.
void Place(Game_Character& character, int column, int row, int pixels = 0) {
    character.x = 2 * column;
    character.y = 2 * row;
    character.realX = HalfTilesToQuarterPixels(character.x);
    character.realY = HalfTilesToQuarterPixels(character.y) + 4 * pixels;
}

class DrawOrder : public ::testing::Test {
protected:
    void SetUp() override {
        TestMap(20, 15).Apply();
        for (int i = 0; i < kFollowerCount; ++i) Place(Player.followers[static_cast<size_t>(i)], 1, 0);
        Place(Player, 1, 2);
    }
    static void AddEvent(int column, int row, bool through = false, bool onTop = false, int pixels = 0) {
        Game_Event event = EventAt(static_cast<int32_t>(CurrentMap.events.size()), 0, 0, true, through);
        Place(event, column, row, pixels);
        event.alwaysOnTop = onTop ? 1 : 0;
        CurrentMap.events.push_back(event);
    }
    // Every entry of one frame.
    static std::vector<int32_t> Sequence(int32_t viewOffsetY = 0) {
        DrawOrderLists lists;
        lists.Build();
        std::vector<int32_t> entries;
        for (int32_t e = lists.Next(viewOffsetY); e != kDrawEntryEnd; e = lists.Next(viewOffsetY)) entries.push_back(e);
        // Done lists stay done until the next Build.
        EXPECT_EQ(lists.Next(viewOffsetY), kDrawEntryEnd);
        return entries;
    }

    MapGlobals globals;
};

TEST_F(DrawOrder, ListsInterleaveTheCharactersWithTheirTileRows) {
    AddEvent(4, 3);                      // 0: normal, row 3
    AddEvent(5, 1, true);                // 1: through, row 1
    AddEvent(6, 2, false, true);         // 2: always on top, row 2
    std::vector<int32_t> expected = {1,  // list 0: the through event
                                         // list 1: the rows above the map, then followers 5 to 1 on
                                         // row 0 before row 0's tiles, the player before row 2's.
                                     TileRow(-2), TileRow(-2), -15, -14, -13, -12, -11, TileRow(0), TileRow(1), -10,
                                     TileRow(2), 0, TileRow(3)};
    // The map is no taller than the screen: two more tile rows follow its last.
    for (int r = 4; r <= 17; ++r) expected.push_back(TileRow(r));
    expected.push_back(2);  // list 2
    EXPECT_EQ(Sequence(), expected);
}

TEST_F(DrawOrder, CharactersInOneSubRowKeepTheOrderTheyWereAppendedIn) {
    AddEvent(4, 5, false, false, 3);  // 3 pixels lower than event 1, same 4-pixel sub-row
    AddEvent(4, 5);
    AddEvent(4, 5, false, false, 4);  // the next sub-row
    std::vector<int32_t> sequence = Sequence();
    auto at = [&](int32_t e) { return std::find(sequence.begin(), sequence.end(), e) - sequence.begin(); };
    EXPECT_LT(at(0), at(1));
    EXPECT_EQ(at(1) + 1, at(TileRow(5)));  // the row's tiles follow its last sub-row...
    EXPECT_GT(at(2), at(TileRow(5)));      // ...and a character one sub-row lower stands over them
}

TEST_F(DrawOrder, ThePartyFollowsThePlayersThroughAndOnTopFlags) {
    AddEvent(6, 2, false, true);
    Player.through = 1;
    std::vector<int32_t> sequence = Sequence();
    EXPECT_EQ(std::vector<int32_t>(sequence.begin(), sequence.begin() + 6),
              (std::vector<int32_t>{-15, -14, -13, -12, -11, -10}));
    Player.alwaysOnTop = 1;  // wins over through; in list 2 the party comes before the events
    sequence = Sequence();
    EXPECT_EQ(std::vector<int32_t>(sequence.end() - 7, sequence.end()),
              (std::vector<int32_t>{-15, -14, -13, -12, -11, -10, 0}));
}

TEST_F(DrawOrder, ThePlayerFarBelowTheScreenKeepsASubRowAndOthersThereAreLeftOut) {
    TestMap(20, 200).Apply();
    Place(Player, 1, 100);
    AddEvent(2, 100);
    AddEvent(2, 100, false, true);
    Player.followers[0].y = Player.y;
    Player.followers[0].realY = Player.realY;
    DrawOrderLists lists;
    lists.Build();
    const size_t subRow = static_cast<size_t>(8 * 101 + lists.rowOffset);
    ASSERT_LT(subRow, lists.rowLists[kDrawListNormal].size());
    EXPECT_EQ(lists.rowLists[kDrawListNormal][subRow], std::vector<int32_t>{kDrawEntryPlayer});
    EXPECT_TRUE(lists.rowLists[kDrawListAbove][subRow].empty());
}

TEST_F(DrawOrder, ASmallMapGetsTwoMoreTileRows) {
    for (auto [height, subRows] : {std::pair{15, (15 + 1) * 8 + 16}, std::pair{16, (16 + 1) * 8}}) {
        TestMap(20, height).Apply();
        DrawOrderLists lists;
        lists.Build();
        EXPECT_EQ(lists.rowLists[kDrawListBelow].size(), static_cast<size_t>(lists.rowOffset + 1 + subRows)) << height;
    }
}

TEST_F(DrawOrder, ZoomedOutCharactersAboveTheScreenKeepTheirPlaces) {
    CurrentMap.zoomPercent = 50;
    CurrentMap.displayY = 4 * 64;  // two rows scrolled: row 0 lies above the screen
    AddEvent(3, 0);
    AddEvent(3, 4);
    std::vector<int32_t> sequence = Sequence(64);
    auto at = [&](int32_t e) { return std::find(sequence.begin(), sequence.end(), e) - sequence.begin(); };
    ASSERT_LT(at(0), static_cast<long>(sequence.size()));
    EXPECT_LT(at(0), at(1));
}

TEST_F(DrawOrder, AStaleRangeReservesOnlyTheRowsAboveTheScreen) {
    // No tile pass computed the range (a zoom of 0 draws no tiles): the lists must not reserve
    // the sentinel's rows.
    CurrentMap.zoomPercent = 0;
    ShellState.MapVisibleRange.fill(kDrawCacheUnset);
    DrawOrderLists lists;
    lists.Build();
    EXPECT_LE(lists.rowOffset, kTileTableSide * 8);
    EXPECT_NE(ShellState.MapVisibleRange[kRangeFirstRow], kDrawCacheUnset);
}

TEST_F(DrawOrder, TileRowsWrapOnAVerticallyLoopingMap) {
    TestMap(20, 30).Loop(false, true).Apply();
    Place(Player, 1, 1);
    // The view starts 2 pixels into row 29 of the map above row 0: the first rows are the
    // map's last.
    const int32_t a = 29 * 32 + 2;
    std::vector<int32_t> sequence = Sequence(a);
    std::vector<int32_t> rows;
    for (int32_t e : sequence)
        if (e <= kDrawEntryTileRowLimit) rows.push_back(kDrawEntryTileRowBase - e);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.begin() + 4), (std::vector<int32_t>{27, 28, 29, 30}));
}

}  // namespace
