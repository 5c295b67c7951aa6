#include "map/game_player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "map/game_event.h"
#include "map/game_map_state.h"
#include "pictures/screen_state.h"
#include "shell/input_state.h"
#include "shell/shell_state.h"
#include "support/interpreter_world.h"
#include "support/map_fixture.h"
#include "support/records_writer.h"

namespace {

using namespace testsupport;

// A half tile takes this many frames at the default speed (3) with tiles of 32 pixels.
constexpr int kFramesPerStep = 8;

EventPage PageOfKind(uint8_t kind, const std::string& graphic) {
    EventPage page = Page(CommandList({Command(281, {2})}));
    page.condition.startType = kind;
    page.graphicFile = graphic;
    return page;
}

// An open 20 x 15 map (unless a test applies another) with the player at (10, 10), facing down.
class GamePlayer : public ::testing::Test {
protected:
    GamePlayer() {
        TestMap(20, 15).Apply();
        CurrentMap.events.reserve(8);
        Player.MoveTo(10, 10, true);
        Player.graphicFile = "hero.png";
    }

    // A map event of `kind` standing at half tiles (x, y).
    Game_Event& AddEvent(int32_t id, int32_t x, int32_t y, uint8_t kind, const std::string& graphic) {
        MapEventData record = Event(id, 0, 0, {PageOfKind(kind, graphic)});
        CurrentMap.mapData.events.push_back(record);
        CurrentMap.events.emplace_back(1, record);
        Game_Event& e = CurrentMap.events.back();
        e.MoveTo(x, y, true);
        return e;
    }

    // Holds the direction (eight-way value, and its four-way part) for the player's frames.
    void Hold(int dir8, int dir4 = 0) {
        TheInputState.dir8 = dir8;
        TheInputState.dir4 = dir4;
    }

    // Full frames of the player (input and movement in one call, as older games run them).
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Player.Update(1, 1);
    }

    MapGlobals globals;
    InterpreterWorld world;
};

TEST_F(GamePlayer, HeldDirectionsStepAsTheirKeysAreEnabled) {
    struct Case {
        const char* name;
        int dir8;
        int dir4;
        std::vector<int> disabled;
        int32_t x;
        int32_t y;
    };
    const Case cases[] = {
        {"down", 2, 2, {}, 10, 11},
        {"down-left", 1, 4, {}, 9, 11},
        {"down-left, left disabled: straight down", 1, 4, {kBasicLeft}, 10, 11},
        {"down-left, down disabled: left", 1, 4, {kBasicDown}, 9, 10},
        {"down-left, both disabled", 1, 4, {kBasicLeft, kBasicDown}, 10, 10},
        {"up, disabled", 8, 8, {kBasicUp}, 10, 10},
        {"none", 0, 0, {}, 10, 10},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Player.MoveTo(10, 10, true);
        TheInputState = InputState();
        for (int key : test.disabled) TheInputState.playerEnable[static_cast<size_t>(key)] = 0;
        Hold(test.dir8, test.dir4);
        Player.Update(1, 0);
        EXPECT_EQ(Player.x, test.x);
        EXPECT_EQ(Player.y, test.y);
    }
    // A game of four movement directions reads the four-way value.
    TheBasicSettings.byteSettings[BasicSettings::kByteMoveDirections] = 4;
    TheInputState = InputState();
    Player.MoveTo(10, 10, true);
    Hold(1, 2);
    Player.Update(1, 0);
    EXPECT_EQ(Player.x, 10);
    EXPECT_EQ(Player.y, 11);
}

TEST_F(GamePlayer, InputWaitsWhileAnEventRunsOrAWindowIsOpen) {
    Hold(6, 6);
    ShellState.windowOpen = 1;
    Player.Update(1, 0);
    EXPECT_EQ(Player.x, 10);
    ShellState.windowOpen = 0;
    Game_Event& e = AddEvent(1, 0, 0, 0, "e.png");
    CurrentScreenState.mainInterpreter.Start(e.commands, 1, -1);
    Player.Update(1, 0);
    EXPECT_EQ(Player.x, 10);
    CurrentScreenState.mainInterpreter.Reset(true);
    Player.Update(1, 0);
    EXPECT_EQ(Player.x, 11);
}

TEST_F(GamePlayer, AnEventWalksThePlayerByAForcedRouteAndWaitsForIt) {
    // The event walks the player two half tiles down, waits for the walk, then locks the scroll.
    const std::vector<EventCommand> list = CommandList(
        {WithRoute(Command(201, {-2}), Route({Step(0), Step(0)}, kRouteWaitForEnd)), Command(281, {2})});
    EventInterpreter& main = CurrentScreenState.mainInterpreter;
    main.Start(list, 1, -1);
    for (int frame = 0; frame < 4 * kFramesPerStep && main.IsRunning(); ++frame) {
        world.RunFrame(main);
        Player.Update(1, 1);
    }
    EXPECT_FALSE(main.IsRunning()) << "the event never saw the route end";
    EXPECT_EQ(Player.y, 12);
    EXPECT_EQ(Player.routeForced, 0);
    EXPECT_EQ(CurrentScreenState.scrollLocked, 1);

    // The player's own custom route waits while an event runs, unless the event allows movement.
    Player.moveType = 1;
    Player.route = Route({Step(0)}, kRouteRepeat);
    Player.routeIndex = 0;
    Game_Event& e = AddEvent(1, 0, 0, 0, "e.png");
    main.Start(e.commands, 1, -1);
    Player.stopCount = 1000000;
    Player.Update(0, 1);
    EXPECT_EQ(Player.y, 12);
    CurrentScreenState.allowPlayerMove = 1;
    Player.Update(0, 1);
    EXPECT_EQ(Player.y, 13);
    main.Reset(true);
}

TEST_F(GamePlayer, TheActionKeyStartsTheEventHereAndInFrontAndAcrossACounter) {
    Game_Event& here = AddEvent(1, 10, 10, 0, "");
    Game_Event& front = AddEvent(2, 10, 11, 0, "front.png");
    TheInputState.gameKeyPressed[kGameDecide] = 1;
    Player.Update(1, 0);
    EXPECT_EQ(here.starting, 1);
    EXPECT_EQ(front.starting, 1);

    // Facing up at a counter: the shopkeeper behind it starts.
    CurrentMap.events.clear();
    TestMap(20, 15).SetTile(0, 5, 4, 7).SetFlags(TestMap::TileChip(7), 0x80).Apply();
    CurrentMap.events.reserve(8);
    Player.MoveTo(10, 10, true);
    Player.direction = kDirectionUp;
    Game_Event& keeper = AddEvent(3, 10, 7, 0, "keeper.png");
    Game_Event& actionLess = AddEvent(4, 10, 9, 3, "sign.png");
    Player.Update(1, 0);
    EXPECT_EQ(keeper.starting, 1);
    EXPECT_EQ(actionLess.starting, 0) << "a touch event does not start by the action key";
    // Without the decide key's player enable nothing starts.
    keeper.ClearStarting();
    TheInputState.playerEnable[kBasicDecide] = 0;
    Player.Update(1, 0);
    EXPECT_EQ(keeper.starting, 0);
}

TEST_F(GamePlayer, APlayerTouchEventStartsByBumpingOrOnArrivalWhenNothingIsDrawn) {
    Game_Event& drawn = AddEvent(1, 12, 10, 3, "chest.png");
    Game_Event& hidden = AddEvent(2, 10, 12, 3, "");
    Hold(6, 6);
    Player.MoveTo(11, 10, true);
    Frames(1);
    EXPECT_EQ(Player.x, 11) << "the drawn event blocks the step";
    EXPECT_EQ(drawn.starting, 1);

    Player.MoveTo(10, 10, true);
    Hold(2, 2);
    Frames(1);
    EXPECT_EQ(hidden.starting, 0) << "nothing happens on bumping into a steppable event";
    // The second step arrives on it in the last of these frames.
    Frames(2 * kFramesPerStep - 1);
    EXPECT_EQ(Player.y, 12);
    EXPECT_EQ(hidden.starting, 1) << "it starts when the player arrives on it";
}

TEST_F(GamePlayer, FollowersWalkThePlayersStepsBySpacing) {
    // Spacing 0 counts as 1.
    struct Case {
        int16_t spacing;
        int32_t followerX;
    };
    for (const Case& test : {Case{0, 5}, Case{1, 5}, Case{2, 4}}) {
        SCOPED_TRACE(test.spacing);
        CurrentScreenState.partySpacing = test.spacing;
        Player.MoveTo(2, 10, true);
        Player.ResetFollowers();
        Hold(6, 6);
        Frames(4 * kFramesPerStep);
        Hold(0, 0);
        Frames(kFramesPerStep);
        EXPECT_EQ(Player.x, 6);
        EXPECT_EQ(Player.followers[0].x, test.followerX);
        EXPECT_EQ(Player.followers[0].realX, Player.followers[0].x * 64) << "it walked, not jumped";
        EXPECT_EQ(Player.stepHistory.size(), 100u);
    }
    // Followers that stay do not walk.
    CurrentScreenState.followersUsePlayerSpeed = 0;
    Player.ResetFollowers();
    Hold(6, 6);
    Frames(3 * kFramesPerStep);
    EXPECT_EQ(Player.followers[0].x, 6);
}

TEST_F(GamePlayer, CenterOnKeepsTheDisplayInsideTheMapUnlessItLoops) {
    TestMap(40, 30).Apply();
    struct Case {
        int32_t x, y;
        bool loops;
        int32_t displayX, displayY;
    };
    // displayX = (2x + 2) T - 2W, limited to 0..(40 T - W) x 4.
    const Case cases[] = {
        {40, 30, false, 82 * 32 - 1280, 62 * 32 - 960},
        {0, 0, false, 0, 0},
        {0, 0, true, 64 - 1280, 64 - 960},
        {79, 59, false, (40 * 32 - 640) * 4, (30 * 32 - 480) * 4},
    };
    for (const Case& test : cases) {
        CurrentMap.loopX = CurrentMap.loopY = test.loops ? 1 : 0;
        Player.CenterOn(test.x, test.y);
        EXPECT_EQ(CurrentMap.displayX, test.displayX) << test.x;
        EXPECT_EQ(CurrentMap.displayY, test.displayY) << test.y;
    }
}

TEST_F(GamePlayer, TheCameraFollowsAndALoopingMapWrapsWithoutAJump) {
    TestMap(40, 30).Loop(true, false).Apply();
    Player.MoveTo(70, 20, true);
    Player.CenterOn(70, 20);
    Hold(6, 6);
    int64_t lastOnScreen = int64_t{Player.realX} - CurrentMap.displayX;
    bool wrapped = false;
    for (int i = 0; i < 12 * kFramesPerStep; ++i) {
        Frames(1);
        const int64_t onScreen = int64_t{Player.realX} - CurrentMap.displayX;
        EXPECT_LE(std::llabs(onScreen - lastOnScreen), 8) << "frame " << i;
        lastOnScreen = onScreen;
        wrapped = wrapped || Player.x < 70;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_GE(Player.x, 0);
    EXPECT_LT(Player.x, 80);
    // The camera holds the player at the screen's centre point.
    EXPECT_EQ(lastOnScreen, 2 * (640 - 32));
}

}  // namespace
