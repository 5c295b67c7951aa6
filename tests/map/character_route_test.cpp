/*
 * Runs move routes on a character standing on a small open map and compares its fields afterwards.
 * A test builds a route from Step() commands and hands it to ForceMoveRoute, which already
 * executes commands up to the first one that takes a frame; later Update or MoveTypeCustom calls
 * continue from routeIndex. The expected values therefore depend on how many updates follow the
 * start. The tests work on shared globals such as CurrentMap, Player and Variables, and read
 * reported errors as popups from the interpreter world.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/error_front.h"
#include "core/run_values.h"
#include "data/database_access.h"
#include "interpreter/variable_store.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "services/game_random.h"
#include "state/screen_state.h"
#include "support/interpreter_world.h"
#include "support/map_fixture.h"
#include "support/records_writer.h"
#include "support/variable_numbers.h"

namespace {

using namespace testsupport;

// Normal variable 3 and the self variables of map event 1.
constexpr int32_t kThisSelf3 = 1100003;
// Built as 1000000 + 10 x event id + variable, so event 1 and variable 3 give 1000013. Rebasing
// turns kThisSelf3 into this number for character 1.
constexpr int32_t kEvent1Self3 = 1000013;
constexpr int32_t kThisCommonSelf = 1600002;

// An open 20 x 15 map with a fresh variable store, map event 1 (a plain character) standing at
// (10, 10) facing left, and the player at (10, 4).
class MoveRoutes : public ::testing::Test {
protected:
    MoveRoutes() {
        TestMap(20, 15).Apply();
        // Room for eight events up front: adding events within a test then does not move the ones
        // already there, and references to them stay valid.
        CurrentMap.events.reserve(8);
        Player.x = 10;
        Player.y = 4;
        c.characterId = 1;
        c.graphicFile = "walker.png";
        c.MoveTo(10, 10, true);
        // The relative codes start from this facing: forward goes to x 9, backward to x 11, and a
        // turn to either side ends at 7 or 1.
        c.direction = kDirectionLeft;
        // A fixed seed makes the random step and turn codes repeatable from run to run.
        GameRandom(kRandomSet, 12345);
    }

    // Gives the route and runs `frames` character updates after the call that starts it.
    void Run(const MoveRoute& route, int frames = 0) {
        // With 0 frames a test sees just what the starting call did itself, which is enough for a
        // first step, a turn or a run of settings.
        c.ForceMoveRoute(route);
        for (int i = 0; i < frames; ++i) c.Update();
    }

    // Members are built in this order before the constructor body runs and destroyed in reverse,
    // so the character goes before the world and the globals it works with.
    MapGlobals globals;
    InterpreterWorld world;
    Game_Character c;
};

// Table-driven: each case runs a short route on a fresh copy of the character and then calls its
// own check. A case needs extra updates just when a later command has to wait for a walk or a
// pause.
TEST_F(MoveRoutes, EveryRouteCodeChangesTheCharacterAsItsTableSays) {
    // Type 8 of the system database names the graphics of code 44.
    std::vector<TestDbType> types(16, TestDbType{{false}, 1, {}});
    types[8] = TestDbType{{true}, 2, {}};
    types[14] = TestDbType{{false}, 10, {}};
    // The database has to be in place before the name is written into it. Step(44, {1}) later
    // picks entry 1 of type 8, the one filled here.
    SystemDatabase = TestDatabase(2, types);
    ASSERT_TRUE(SetDatabaseString(SystemDatabase, 8, 1, 0, "Hero.png"));
    Variables = VariableStore();
    // A step toward a character needs a map with events.
    CurrentMap.events.push_back(EventAt(5, 0, 0, false, true));

    using Check = std::function<void(const Game_Character&)>;
    // Positions are in half tiles with y growing downward, and directions follow the numeric
    // keypad: 2 down, 4 left, 6 right, 8 up, with the diagonals at 1, 3, 7 and 9. The numbers are
    // captured by value because the returned check outlives this call.
    auto at = [](int32_t x, int32_t y, int direction) -> Check {
        return [=](const Game_Character& ch) {
            EXPECT_EQ(ch.x, x);
            EXPECT_EQ(ch.y, y);
            EXPECT_EQ(ch.direction, direction);
        };
    };
    // For turns; the position is left unchecked.
    auto facing = [](int direction) -> Check {
        return [=](const Game_Character& ch) { EXPECT_EQ(ch.direction, direction); };
    };
    struct Case {
        std::string name;
        std::vector<MoveCommand> steps;
        int frames;
        Check check;
    };
    // Case 9 first steps right, since the character already faces left and the turn would not
    // show; the 8 frames are the length of that walk. Case 30 expects the variable's number
    // itself, cut to 16 bits, not the variable's value. Case 54 names a whole tile: (5, 8) is (10,
    // 16) in half tiles, so the step goes down.
    const Case cases[] = {
        {"0 down", {Step(0)}, 0, at(10, 11, 2)},
        {"1 left", {Step(1)}, 0, at(9, 10, 4)},
        {"2 right", {Step(2)}, 0, at(11, 10, 6)},
        {"3 up", {Step(3)}, 0, at(10, 9, 8)},
        {"4 lower left", {Step(4)}, 0, at(9, 11, 1)},
        {"5 lower right", {Step(5)}, 0, at(11, 11, 3)},
        {"6 upper left", {Step(6)}, 0, at(9, 9, 7)},
        {"7 upper right", {Step(7)}, 0, at(11, 9, 9)},
        {"8 face down", {Step(8)}, 0, at(10, 10, 2)},
        {"9 face left", {Step(2), Step(9)}, 8, at(11, 10, 4)},
        {"10 face right", {Step(10)}, 0, facing(6)},
        {"11 face up", {Step(11)}, 0, facing(8)},
        {"12 face lower left", {Step(12)}, 0, facing(1)},
        {"13 face lower right", {Step(13)}, 0, facing(3)},
        {"14 face upper left", {Step(14)}, 0, facing(7)},
        {"15 face upper right", {Step(15)}, 0, facing(9)},
        {"16 random step",
         {Step(16)},
         0,
         [](const Game_Character& ch) { EXPECT_NE(std::abs(ch.x - 10) + std::abs(ch.y - 10), 0); }},
        {"17 toward the player", {Step(17)}, 0, at(10, 9, 8)},
        {"18 away from the player", {Step(18)}, 0, at(10, 11, 2)},
        {"19 forward", {Step(19)}, 0, at(9, 10, 4)},
        {"20 backward keeps the facing", {Step(20)}, 0, at(11, 10, 4)},
        {"21 jump",
         {Step(21, {2, 0})},
         0,
         [](const Game_Character& ch) {
             // The landing position is stored at once, 10 + 2 = 12, while the jump itself is still
             // under way.
             EXPECT_EQ(ch.x, 12);
             EXPECT_TRUE(ch.IsJumping());
             EXPECT_EQ(ch.direction, 6);
         }},
        {"22 turn right 90", {Step(22)}, 0, facing(7)},
        {"23 turn left 90", {Step(23)}, 0, facing(1)},
        {"24 turn to a random side",
         {Step(24)},
         0,
         [](const Game_Character& ch) { EXPECT_TRUE(ch.direction == 1 || ch.direction == 7) << ch.direction; }},
        {"25 turn randomly",
         {Step(25)},
         0,
         [](const Game_Character& ch) { EXPECT_TRUE(ch.direction >= 1 && ch.direction <= 9 && ch.direction != 5); }},
        {"26 face the player", {Step(26)}, 0, facing(8)},
        {"27 face away from the player", {Step(27)}, 0, facing(2)},
        {"28 set a variable",
         {Step(28, {Var(3), 7})},
         0,
         [](const Game_Character&) {
             // The loop clears both values before the route starts, so the 7 and the refresh
             // request come from this command.
             EXPECT_EQ(GetNumberVariable(Var(3)), 7);
             EXPECT_EQ(CurrentMap.refreshRequested, 1);
         }},
        {"29 move speed: the low 16 bits as stored",
         {Step(29, {0x10005})},
         0,
         [](const Game_Character& ch) { EXPECT_EQ(ch.moveSpeed, 5); }},
        {"30 frequency",
         {Step(30, {Var(3)})},
         0,
         [](const Game_Character& ch) { EXPECT_EQ(ch.moveFrequency, static_cast<int16_t>(Var(3))); }},
        {"31 animation speed", {Step(31, {4})}, 0, [](const Game_Character& ch) { EXPECT_EQ(ch.animSpeed, 4); }},
        {"32, 34, 36, 38, 40 on",
         {Step(32), Step(34), Step(36), Step(38), Step(40)},
         0,
         [](const Game_Character& ch) {
             // None of these settings takes a frame, so all five run within the starting call.
             EXPECT_EQ(ch.stepAnime, 1);
             EXPECT_EQ(ch.walkAnime, 1);
             EXPECT_EQ(ch.directionFix, 1);
             EXPECT_EQ(ch.through, 1);
             EXPECT_EQ(ch.alwaysOnTop, 1);
         }},
        {"33, 35, 37, 39, 41 off",
         {Step(32), Step(33), Step(35), Step(37), Step(39), Step(41)},
         0,
         [](const Game_Character& ch) {
             // Code 32 switches stepping on first, which shows that the 0 here comes from 33.
             EXPECT_EQ(ch.stepAnime, 0);
             EXPECT_EQ(ch.walkAnime, 0);
             EXPECT_EQ(ch.directionFix, 0);
             EXPECT_EQ(ch.through, 0);
             EXPECT_EQ(ch.alwaysOnTop, 0);
         }},
        {"42, 43 and 59 do nothing and go on", {Step(42), Step(43), Step(59), Step(200), Step(8)}, 0, facing(2)},
        {"44 graphic of system database type 8",
         {Step(44, {1})},
         0,
         [](const Game_Character& ch) { EXPECT_EQ(ch.graphicFile, "Hero.png"); }},
        {"45 opacity is limited", {Step(45, {300})}, 0, [](const Game_Character& ch) { EXPECT_EQ(ch.opacity, 255); }},
        {"45 opacity below 0", {Step(45, {-5})}, 0, [](const Game_Character& ch) { EXPECT_EQ(ch.opacity, 0); }},
        {"46 sound goes on", {Step(46, {0}), Step(8)}, 0, facing(2)},
        {"47 wait pauses",
         {Step(47, {2}), Step(8)},
         2,
         [](const Game_Character& ch) {
             // The two updates use up the wait but do not run the next command: the counter is 0
             // and the facing is still left. The case after this one adds a third update, and that
             // one turns the character down.
             EXPECT_EQ(ch.direction, 4);
             EXPECT_EQ(ch.routeWait, 0);
         }},
        {"47 wait then goes on", {Step(47, {2}), Step(8)}, 3, facing(2)},
        {"48, 49 step unit", {Step(49)}, 0, [](const Game_Character& ch) { EXPECT_EQ(ch.stepUnit, 2); }},
        {"48 half tiles", {Step(49), Step(48)}, 0, [](const Game_Character& ch) { EXPECT_EQ(ch.stepUnit, 1); }},
        {"50 rest pattern 0",
         {Step(50)},
         0,
         [](const Game_Character& ch) {
             // The rest pattern is also shown immediately, without waiting for the character to
             // stop again.
             EXPECT_EQ(ch.restPattern, 0);
             EXPECT_EQ(ch.pattern, 0);
         }},
        {"51 rest pattern 1", {Step(50), Step(51)}, 0, [](const Game_Character& ch) { EXPECT_EQ(ch.pattern, 1); }},
        {"52 rest pattern 2", {Step(52)}, 0, [](const Game_Character& ch) { EXPECT_EQ(ch.pattern, 2); }},
        {"56 rest pattern 3", {Step(56)}, 0, [](const Game_Character& ch) { EXPECT_EQ(ch.restPattern, 3); }},
        {"57 rest pattern 4", {Step(57)}, 0, [](const Game_Character& ch) { EXPECT_EQ(ch.restPattern, 4); }},
        {"53 toward the player by id", {Step(53, {-2})}, 0, at(10, 9, 8)},
        {"54 toward a tile", {Step(54, {5, 8})}, 0, at(10, 11, 2)},
        {"55 add to a variable",
         {Step(28, {Var(3), 7}), Step(55, {Var(3), 5})},
         0,
         [](const Game_Character&) { EXPECT_EQ(GetNumberVariable(Var(3)), 12); }},
        {"58 altitude", {Step(58, {6})}, 0, [](const Game_Character& ch) { EXPECT_EQ(ch.altitude, 6); }},
    };
    // Copied after the setup and before the first route, so that settings, position and route
    // progress from one case cannot reach the next.
    const Game_Character fresh = c;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        c = fresh;
        // The variable and the refresh flag live outside the character, so restoring the copy does
        // not reset them.
        SetNumberVariable(Var(3), 0);
        CurrentMap.refreshRequested = 0;
        Run(Route(test.steps), test.frames);
        test.check(c);
    }
}

// The first route shows two turns spread over two frames and the end noticed in a third; the
// second shows settings passing straight through to a step.
TEST_F(MoveRoutes, TurnsTakeAFrameEachWhileSettingsRunUpToTheNextStep) {
    Run(Route({Step(8), Step(11)}));
    EXPECT_EQ(c.direction, kDirectionDown);
    // routeIndex names the command to run next, counted from 0, so 1 means the first turn is done.
    EXPECT_EQ(c.routeIndex, 1);
    c.Update();
    EXPECT_EQ(c.direction, kDirectionUp);
    c.Update();
    EXPECT_EQ(c.routeForced, 0) << "the route has ended";

    // Three settings and the step run in this one call, which leaves the index at 4, the final
    // turn. The first route only turned the character, so y goes from 10 to 11.
    Run(Route({Step(34), Step(29, {5}), Step(28, {Var(3), 1}), Step(0), Step(8)}));
    EXPECT_EQ(c.moveSpeed, 5);
    EXPECT_EQ(GetNumberVariable(Var(3)), 1);
    EXPECT_EQ(c.y, 11);
    EXPECT_EQ(c.routeIndex, 4) << "the step started in the same call";
}

// y takes the destination as soon as a step starts, while the drawn position follows over several
// frames. That makes y a direct sign of how many steps have been fetched.
TEST_F(MoveRoutes, AStepWaitsForTheWalkUnlessRoutesStartAtOnce) {
    // A half tile takes 8 frames at speed 3 with tiles of 32 pixels.
    Run(Route({Step(0), Step(0)}));
    c.Update();
    EXPECT_EQ(c.y, 11);
    // Together with the update above this makes 8, the full length of the first half tile.
    for (int i = 0; i < 7; ++i) c.Update();
    EXPECT_EQ(c.y, 12) << "the second step started when the first one ended";

    // Back to the start, so that 12 again means two steps down.
    c.MoveTo(10, 10, true);
    CurrentScreenState.routeImmediate = 1;
    Run(Route({Step(0), Step(0)}));
    c.Update();
    EXPECT_EQ(c.y, 12) << "fetched while the first step is still drawn";
}

// The event stands directly below the character, in the way of the first step. With the flag the
// index moves on but the turn behind it is left for a later frame; without it the route stays on
// the step. The second Run replaces an unfinished forced route and starts from index 0.
TEST_F(MoveRoutes, ABlockedStepIsSkippedOnlyWhenTheRouteSaysSo) {
    CurrentMap.events.push_back(EventAt(2, 10, 11));
    Run(Route({Step(0), Step(8)}, kRouteSkipBlocked));
    EXPECT_EQ(c.y, 10);
    EXPECT_EQ(c.routeIndex, 1) << "passed over in the call that tried it";
    Run(Route({Step(0), Step(8)}, 0));
    for (int i = 0; i < 5; ++i) c.Update();
    EXPECT_EQ(c.routeIndex, 0) << "tried again every frame";
}

// The routes do not ask for blocked steps to be skipped, yet the index still moves on: a step with
// no target counts as done, not as blocked.
TEST_F(MoveRoutes, StepsTowardATargetMoveOnWhenThereIsNone) {
    // -1 names no character; a map without events has no target either way.
    Run(Route({Step(53, {-1}), Step(8)}, 0));
    EXPECT_EQ(c.routeIndex, 1);
    CurrentMap.events.push_back(EventAt(2, 0, 0));
    Run(Route({Step(53, {-1}), Step(8)}, 0));
    EXPECT_EQ(c.routeIndex, 1);
    // The tile it stands on.
    Run(Route({Step(54, {5, 5}), Step(8)}, 0));
    EXPECT_EQ(c.routeIndex, 1);
    EXPECT_EQ(c.y, 10);
}

// ForceMoveRoute sets the current route and its index aside, and the end of the forced route
// brings both back.
TEST_F(MoveRoutes, AnEndedForcedRouteGivesThePageRouteBackAtItsIndex) {
    // The fields are set directly to imitate a page route that has two commands behind it.
    c.route = Route({Step(8), Step(9), Step(10)});
    c.routeIndex = 2;
    c.stopCount = 50;
    Run(Route({Step(11)}));
    // The turn already ran when the route was given; this update finds no command left and
    // restores the page route.
    c.Update();
    EXPECT_EQ(c.routeForced, 0);
    // Three commands tell the page route from the forced one, which had a single command.
    EXPECT_EQ(c.route.commands.size(), 3u);
    EXPECT_EQ(c.routeIndex, 2);
    EXPECT_TRUE(c.savedRoute.commands.empty());
    EXPECT_EQ(c.stopCount, 0) << "a custom page route waits a full frequency gate again";

    // A repeating forced route starts again.
    Run(Route({Step(8), Step(11)}, kRouteRepeat));
    // The starting call ran the first turn. This update runs the second, and the next one finds
    // the end and sets the index back to 0 without running a command.
    c.Update();
    c.Update();
    EXPECT_EQ(c.routeForced, 1);
    EXPECT_EQ(c.routeIndex, 0);
}

// A self variable or property number that means "this character" is turned into one for a given
// id; other numbers pass through unchanged.
TEST_F(MoveRoutes, RouteArgumentsAreRebasedForTheirCharacter) {
    struct Case {
        int32_t value;
        int32_t characterId;
        int32_t expected;
    };
    // The third group works out as 9100000 + 10 x id + property: id 7 with property 4 gives
    // 9100074, the player's id -2 gives 9099984 and -7 gives 9099934. Self variables become 0 for
    // negative ids, and common self variables become 0 even for an event.
    const Case cases[] = {
        {kThisSelf3, 1, kEvent1Self3},
        {kThisSelf3, kCharacterPlayer, 0},
        {kThisSelf3, -5, 0},
        {9190004, 7, 9100074},
        // Party members' properties land below the map events' band, among the system
        // variables: kept as games may rely on it.
        {9190004, kCharacterPlayer, 9099984},
        {9190004, -7, 9099934},
        {kThisCommonSelf, 1, 0},
        {Var(3), 1, Var(3)},
        {12, kCharacterPlayer, 12},
    };
    for (const Case& test : cases)
        EXPECT_EQ(RebaseRouteArgument(test.value, test.characterId), test.expected)
            << test.value << " " << test.characterId;
}

TEST_F(MoveRoutes, ThePlayersRouteUsingASelfVariableIsReportedAndReadsZero) {
    // Starting values other than 0 make it visible that the first command leaves event 1's
    // variable alone and that the second really writes a 0.
    SetNumberVariable(kEvent1Self3, 9);
    SetNumberVariable(Var(3), 3);
    Player.MoveTo(2, 2, true);
    Player.ForceMoveRoute(Route({Step(28, {kThisSelf3, 5}), Step(28, {Var(3), kThisSelf3})}));
    // Taking the popups also clears them, so each count covers just the calls since the last one.
    // The two here come from the target of the first command and the value of the second.
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_NE(popups[0].find("[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。"), std::string::npos);
    EXPECT_EQ(GetNumberVariable(kEvent1Self3), 9) << "the player has no self variables to write";
    EXPECT_EQ(GetNumberVariable(Var(3)), 0);

    // A common self variable: reported when the route is given, read as 0.
    c.ForceMoveRoute(Route({Step(28, {Var(3), kThisCommonSelf})}));
    popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("コモンセルフ変数"), std::string::npos);
}

// The pending flag is used up by the first notice, so two identical routes give one popup. A
// failed count does not stop the test, and the globals below are still put back.
TEST_F(MoveRoutes, FollowerSpeedNoticeIsShownOncePerRunInTestPlay) {
    TestPlay = 1;
    FollowerSpeedNoticePending = true;
    for (int i = 0; i < 2; ++i) Player.followers[0].ForceMoveRoute(Route({Step(29, {4})}));
    EXPECT_EQ(world.TakePopups().size(), 1u);
    TestPlay = 0;
    // Later tests see the notice of their own run.
    FollowerSpeedNoticePending = true;
}

// The popup count serves as a counter of how often the command is fetched, with one more report
// when the event takes its page.
TEST_F(MoveRoutes, ACustomRouteReportsACommonSelfVariableAtEveryFetch) {
    MapEventData record = Event(1, 3, 3, {Page({Command(0)})});
    record.pages[0].route = Route({Step(28, {Var(3), kThisCommonSelf}), Step(8)}, kRouteRepeat);
    record.pages[0].route.moveType = 1;
    record.pages[0].route.moveFrequency = 0;
    Game_Event e(1, record);
    EXPECT_EQ(world.TakePopups().size(), 1u) << "when the page is taken";
    e.MoveTypeCustom();
    EXPECT_EQ(world.TakePopups().size(), 1u);
    // Two calls, one report: coming to the end of the repeating list and starting over uses a call
    // in which the first command is not fetched.
    e.MoveTypeCustom();
    e.MoveTypeCustom();
    EXPECT_EQ(world.TakePopups().size(), 1u) << "once per fetch of the command";
}

TEST_F(MoveRoutes, ACustomRouteReadsItsEventsSelfVariablesAndProperties) {
    MapEventData record = Event(1, 3, 3, {Page({Command(0)})});
    // Self variable 3 := x property (9190000) read through the rebasing of the value reads;
    // the value of 28 is read without it, so a property there reads 0.
    record.pages[0].route = Route({Step(58, {9190000}), Step(28, {kThisSelf3, 9190000})}, 0);
    // The event is placed in the map's own list so that variable number 9100010 can find event 1
    // there.
    CurrentMap.events.emplace_back(1, record);
    Game_Event& e = CurrentMap.events.back();
    // A value other than 0 beforehand, so the final 0 proves that the command wrote to this
    // event's variable.
    SetNumberVariable(kEvent1Self3, 4);
    e.MoveTypeCustom();
    // Without this check the comparison below would also pass if both reads had failed and given
    // 0.
    EXPECT_NE(e.altitude, 0);
    EXPECT_EQ(e.altitude, GetNumberVariable(9100010)) << "property 0 of event 1";
    EXPECT_EQ(GetNumberVariable(kEvent1Self3), 0);
}

}  // namespace
