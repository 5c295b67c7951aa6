// The transfer of the player as the frame update carries it out (a transfer to another map,
// which loads its file, runs in the walking-game tests).
#include <gtest/gtest.h>

#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "shell/game_scene.h"
#include "shell/shell_state.h"
#include "support/interpreter_world.h"
#include "support/map_fixture.h"
#include "support/records_writer.h"
#include "support/variable_numbers.h"

namespace {

using namespace testsupport;

TEST(MapTransfer, ATransferWithinTheMapMovesAndCentresThePartyAndRefreshesThePages) {
    MapGlobals globals;
    InterpreterWorld world;
    TestMap(40, 30).Apply();
    EventPage first = Page(CommandList({Command(0)}));
    first.condition = Conditions({{Var(3), ConditionComparison::Equal, 0}});
    first.graphicFile = "before.png";
    EventPage second = first;
    second.condition = Conditions({{Var(3), ConditionComparison::Equal, 1}});
    second.graphicFile = "after.png";
    CurrentMap.events.emplace_back(1, Event(1, 5, 5, {first, second}));
    Game_Event& e = CurrentMap.events.back();
    e.MoveTo(30, 30, true);
    SetNumberVariable(Var(3), 1);
    Player.MoveTo(4, 4, true);
    Player.followers[0].MoveTo(0, 0, true);
    Player.stepHistory.assign(3, 6);

    GameScene scene;
    ShellState.transferPending = 1;
    ShellState.transferTarget = {1, 60, 40};
    scene.TransferMap();
    EXPECT_EQ(ShellState.transferPending, 0);
    EXPECT_EQ(CurrentMap.mapId, 1);
    EXPECT_EQ(Player.x, 60);
    EXPECT_EQ(Player.y, 40);
    // Centred, within the map: (2 x 60 + 2) x 32 - 2 x 640 is more than the widest display.
    EXPECT_EQ(CurrentMap.displayX, (40 * 32 - 640) * 4);
    EXPECT_EQ(CurrentMap.displayY, (2 * 40 + 2) * 32 - 2 * 480);
    // The events stay as they were, and choose their pages with the player at the new place.
    ASSERT_EQ(CurrentMap.events.size(), 1u);
    EXPECT_EQ(e.x, 30);
    EXPECT_EQ(e.graphicFile, "after.png");
    // The followers gather on the player.
    EXPECT_EQ(Player.followers[0].x, 60);
    EXPECT_EQ(Player.followers[0].realY, Player.realY);
    EXPECT_EQ(Player.stepHistory, std::vector<int32_t>(100, 0));
}

}  // namespace
