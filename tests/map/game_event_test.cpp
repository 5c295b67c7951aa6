#include "map/game_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/interpreter_world.h"
#include "support/map_fixture.h"
#include "support/records_writer.h"
#include "support/variable_numbers.h"

namespace {

using namespace testsupport;

// Commands whose effect a test can see: the scroll command locking and unlocking the display,
// and a place-move of the player that waits while a screen transition runs.
EventCommand LockScroll() {
    return Command(281, {2});
}
EventCommand WaitingTransfer() {
    return Command(130, {-1, 1, 1, -1});
}

// A page whose condition is "variable 3 = value", with the start type and commands.
EventPage PageWhen(int32_t value, uint8_t startType, std::vector<EventCommand> commands = {Command(0)}) {
    EventPage page = Page(CommandList(std::move(commands)));
    page.condition = Conditions({{Var(3), ConditionComparison::Equal, value}}, startType);
    return page;
}

// An open 20 x 15 map (map 1) with the variable store of the interpreter world; the player far
// away at (30, 20).
class MapEvents : public ::testing::Test {
protected:
    MapEvents() {
        TestMap(20, 15).Apply();
        CurrentMap.events.reserve(8);
        Player.MoveTo(30, 20, true);
        CurrentScreenState.mainInterpreter.Reset(true);
    }

    // Adds the event to the map (its record and its live event) and chooses its page.
    Game_Event& Add(const MapEventData& record) {
        CurrentMap.mapData.events.push_back(record);
        CurrentMap.events.emplace_back(1, record);
        return CurrentMap.events.back();
    }

    void Frame() {
        ShellState.FrameCommandCount = 0;
        CurrentMap.Update();
    }

    MapGlobals globals;
    InterpreterWorld world;
};

TEST_F(MapEvents, TheLastPageWhoseConditionsHoldIsActive) {
    MapEventData record = Event(1, 5, 5, {PageWhen(0, 0), PageWhen(0, 0), PageWhen(1, 0)});
    record.pages[1].graphicFile = "second.png";
    record.pages[2].graphicFile = "third.png";
    Game_Event& e = Add(record);
    EXPECT_EQ(e.pageIndex, 1);
    EXPECT_EQ(e.graphicFile, "second.png");
    SetNumberVariable(Var(3), 1);
    e.Refresh(0);
    EXPECT_EQ(e.pageIndex, 2);
    EXPECT_EQ(e.graphicFile, "third.png");
    SetNumberVariable(Var(3), 5);
    e.Refresh(0);
    EXPECT_EQ(e.pageIndex, -1);
    EXPECT_EQ(e.graphicFile, "");
    EXPECT_EQ(e.through, 1);
    EXPECT_TRUE(e.commands.empty());
}

TEST_F(MapEvents, EventsShareThePageListsOfTheMapAndAChangeStaysWithItsHolder) {
    const MapEventData record = Event(1, 5, 5, {PageWhen(0, 0, {LockScroll()})});
    Game_Event& first = Add(record);
    Game_Event& second = Add(record);
    const SharedCommandList& mapList = CurrentMap.mapData.events[0].pages[0].commands;
    const size_t size = mapList.size();
    EXPECT_TRUE(first.commands.SharesWith(mapList));
    EXPECT_TRUE(second.commands.SharesWith(mapList));
    EXPECT_TRUE(second.record.pages[0].commands.SharesWith(mapList));

    // A list changed through one event's record becomes that record's own.
    first.record.pages[0].commands.push_back(WaitingTransfer());
    EXPECT_EQ(first.record.pages[0].commands.size(), size + 1);
    EXPECT_EQ(first.record.pages[0].commands.back().Code(), WaitingTransfer().Code());
    EXPECT_EQ(mapList.size(), size);
    EXPECT_EQ(second.record.pages[0].commands.size(), size);
    EXPECT_EQ(first.commands.size(), size);
    EXPECT_EQ(CurrentMap.mapData.events[1].pages[0].commands.size(), size);

    // So does the running list of an event; the page it came from keeps its commands.
    second.commands.Edit().front().arguments[1] = 9;
    EXPECT_EQ(second.commands[0].arguments[1], 9);
    EXPECT_EQ(mapList[0].arguments[1], 2);
    EXPECT_EQ(second.record.pages[0].commands[0].arguments[1], 2);
    EXPECT_EQ(first.commands[0].arguments[1], 2);
}

TEST_F(MapEvents, RefreshWithFlagOneAppliesTheLookButKeepsThePage) {
    MapEventData record = Event(1, 5, 5, {PageWhen(0, 0), PageWhen(1, 3, {LockScroll()})});
    record.pages[1].graphicFile = "touch.png";
    Game_Event& e = Add(record);
    SetNumberVariable(Var(3), 1);
    e.Refresh(1);
    EXPECT_EQ(e.graphicFile, "touch.png");
    EXPECT_EQ(e.pageIndex, 0);
    EXPECT_EQ(e.triggerKind, kPageTriggerActionKey);
    e.Refresh(0);
    EXPECT_EQ(e.pageIndex, 1);
    EXPECT_EQ(e.triggerKind, kPageTriggerPlayerTouch);
    EXPECT_EQ(e.commands.size(), 2u);
}

TEST_F(MapEvents, PageDirectionAndPatternFollowTheDataVersion) {
    for (int version : {316, 317}) {
        SCOPED_TRACE(version);
        world.SetDataVersion(version);
        SetNumberVariable(Var(3), 0);
        MapEventData record = Event(1, 5, 5, {PageWhen(0, 0), PageWhen(1, 0)});
        for (EventPage& page : record.pages) {
            page.direction = 4;
            page.pattern = 0;
        }
        Game_Event e(1, record);
        EXPECT_EQ(e.direction, 4);
        EXPECT_EQ(e.pattern, 0);
        // The event turned and animated; then the next page asks for the same look.
        e.direction = 8;
        e.pattern = 2;
        SetNumberVariable(Var(3), 1);
        e.Refresh(0);
        ASSERT_EQ(e.pageIndex, 1);
        EXPECT_EQ(e.direction, version >= 317 ? 4 : 8);
        EXPECT_EQ(e.pattern, version >= 317 ? 0 : 2);
    }
}

TEST_F(MapEvents, AnEraseOverTimeFadesThenErasesAndHoldsThePageFrom323) {
    for (int version : {322, 323}) {
        SCOPED_TRACE(version);
        world.SetDataVersion(version);
        CurrentMap.events.clear();
        SetNumberVariable(Var(3), 0);
        MapEventData record = Event(1, 5, 5, {PageWhen(0, 0, {LockScroll()}), PageWhen(1, 0, {LockScroll()})});
        record.pages[0].graphicFile = "a.png";
        record.pages[1].graphicFile = "b.png";
        Game_Event& e = Add(record);
        e.EraseOverTime(30);
        for (int i = 0; i < 10; ++i) Frame();
        EXPECT_EQ(e.opacity, 255 * 20 / 30);
        e.Start();
        EXPECT_EQ(e.starting, 0) << "an event being erased does not start";
        SetNumberVariable(Var(3), 1);
        e.Refresh(0);
        EXPECT_EQ(e.pageIndex, version >= 323 ? 0 : 1);
        for (int i = 0; i < 20; ++i) Frame();
        if (version >= 323) {
            EXPECT_EQ(e.opacity, 0);
            EXPECT_EQ(e.erased, 0);
            Frame();
            EXPECT_EQ(e.erased, 1);
            EXPECT_EQ(e.pageIndex, -1) << "erased at once, not only at the next refresh";
            EXPECT_EQ(e.graphicFile, "");
            EXPECT_EQ(e.opacity, 0);
        } else {
            // Taking a page ends the erase.
            EXPECT_FALSE(e.IsBeingErased());
            EXPECT_EQ(e.erased, 0);
        }
    }
}

TEST_F(MapEvents, TriggerKindsDecideHowTheEventStarts) {
    // 0 (action key) and 3 (player touch) wait for the player; 1 starts by itself, 2 runs its own
    // interpreter, 4 starts when the player stands on it.
    Player.MoveTo(10, 10, true);
    struct Case {
        uint8_t kind;
        bool starting;
        bool ownInterpreter;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, false, false}, {4, true, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.kind));
        CurrentMap.events.clear();
        CurrentScreenState.scrollLocked = 0;
        // Graphic-less, on the player's cell.
        Game_Event& e = Add(Event(1, 5, 5, {PageWhen(0, test.kind, {LockScroll()})}));
        Frame();
        EXPECT_EQ(e.starting != 0, test.starting);
        EXPECT_EQ(e.interpreters.size(), test.ownInterpreter ? 1u : 0u);
        EXPECT_EQ(CurrentScreenState.scrollLocked, test.ownInterpreter ? 1 : 0);
    }
}

TEST_F(MapEvents, AnAutorunEventStartsAgainAfterItEnds) {
    // A transfer within the map pauses the list for a frame, so that it ends once per frame.
    Game_Event& e = Add(Event(1, 2, 2, {PageWhen(0, 1, {LockScroll(), Command(130, {-1, 1, 1, -1})})}));
    EventInterpreter& main = CurrentScreenState.mainInterpreter;
    world.RunFrame(main);
    EXPECT_EQ(CurrentScreenState.scrollLocked, 1);
    EXPECT_EQ(e.starting, 1) << "an autorun event keeps its flag";
    CurrentScreenState.scrollLocked = 0;
    ShellState.transferPending = 0;
    world.RunFrame(main);
    EXPECT_EQ(CurrentScreenState.scrollLocked, 1) << "ended and started again";
    EXPECT_EQ(main.mapEventId, 1);
}

TEST_F(MapEvents, AnEventTouchEventStartsWhenItWalksIntoThePlayer) {
    MapEventData record = Event(1, 5, 5, {PageWhen(0, 4, {LockScroll()})});
    record.pages[0].graphicFile = "walker.png";
    Game_Event& e = Add(record);
    Player.MoveTo(12, 10, true);
    Player.graphicFile = "hero.png";
    e.TouchAndMoveRight(true);
    EXPECT_EQ(e.x, 10) << "the player blocks the step";
    EXPECT_EQ(e.starting, 1);
}

// The walker's touch as it steps, the overlap check of an event that draws nothing and the
// player's own check all widen by the hit size, up to its largest (one byte): the player one half
// tile further is out of reach.
TEST_F(MapEvents, AHitSizeWidensEveryTouchCheckByHalfTiles) {
    TestMap(150, 15).Apply();
    const TriggerKindSet eventTouch{false, false, false, false, true};
    for (bool drawn : {true, false}) {
        for (uint8_t size : {0, 1, 255}) {
            for (int32_t beyond : {0, 1}) {
                CurrentMap.events.clear();
                CurrentMap.mapData.events.clear();
                MapEventData record = Event(1, 5, 5, {PageWhen(0, 4, {LockScroll()})});
                if (drawn) record.pages[0].graphicFile = "wide.png";
                record.pages[0].pageBytes = {0, size, 0};
                Game_Event& e = Add(record);
                Player.MoveTo(12 + size + beyond, 10, true);
                // Choosing the page checked the overlap with the player where it stood before.
                e.ClearStarting();
                const std::string where = "size " + std::to_string(size) + (beyond ? " one beyond" : " at the edge");
                // A step toward the player touches from the cell it steps to, whether the player
                // blocks it or not; the other checks look from that cell.
                if (drawn) {
                    e.TouchAndMoveRight(true);
                    EXPECT_EQ(e.starting != 0, beyond == 0) << "walker's touch, " << where;
                    e.ClearStarting();
                }
                e.MoveTo(11, 10, true);
                if (!drawn) {
                    e.CheckTriggers();
                    EXPECT_EQ(e.starting != 0, beyond == 0) << "overlap, " << where;
                    e.ClearStarting();
                }
                EXPECT_EQ(Player.CheckEventHere(eventTouch), beyond == 0) << "player's check, " << where;
            }
        }
    }
}

TEST_F(MapEvents, ARecordWithoutPagesHasNoActivePage) {
    MapEventData record = Event(1, 5, 5, {});
    Game_Event& e = Add(record);
    EXPECT_EQ(e.pageIndex, -1);
    EXPECT_EQ(e.HitHalfSize(0), 0);
    e.Start();
    Frame();
    EXPECT_EQ(e.starting, 0);
    EXPECT_EQ(e.x, 10) << "placed where the record stands";
}

TEST_F(MapEvents, AParallelPageGetsItsInterpreterBackFromTheFirstCommand) {
    // The place-move of the player waits while a transition runs: the interpreter stays there.
    ShellState.transitionActive = 1;
    Game_Event& e = Add(
        Event(1, 5, 5,
              {PageWhen(0, 2, {LockScroll(), WaitingTransfer()}), PageWhen(1, 2, {LockScroll(), WaitingTransfer()})}));
    Frame();
    ASSERT_EQ(e.interpreters.size(), 1u);
    EXPECT_EQ(e.interpreters[0].pc, 1);
    EXPECT_EQ(e.interpreters[0].isParallel, 1);
    CurrentScreenState.scrollLocked = 0;
    SetNumberVariable(Var(3), 1);
    Frame();
    ASSERT_EQ(e.pageIndex, 1);
    EXPECT_EQ(CurrentScreenState.scrollLocked, 1) << "the new page's list ran from its start";
    EXPECT_EQ(e.interpreters[0].pc, 1);

    // A copy of the event runs its own copy of the list.
    Game_Event copy = e;
    ASSERT_EQ(copy.interpreters.size(), 1u);
    EXPECT_EQ(copy.interpreters[0].commands.data(), copy.commands.data());
    EXPECT_EQ(copy.interpreters[0].currentCommand, copy.commands.data() + 1);
    CurrentMap.events.clear();
    ShellState.transitionActive = 0;
    copy.Update();
    EXPECT_EQ(ShellState.transferPending, 1);
}

TEST_F(MapEvents, OwnMovementWaitsForItsGateAndForRunningEvents) {
    MapEventData record = Event(1, 5, 5, {PageWhen(0, 0)});
    record.pages[0].graphicFile = "walker.png";
    record.pages[0].route = Route({Step(2)}, kRouteRepeat | kRouteSkipBlocked);
    record.pages[0].route.moveType = 1;
    record.pages[0].route.moveFrequency = 1;
    Game_Event& e = Add(record);
    // Frequency 1: the event stands more than 20 frames before each step.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(e.x, 10);
    Frame();
    EXPECT_EQ(e.x, 11);

    // While the main interpreter runs an event it stands, unless the player may move then.
    Game_Event& other = Add(Event(2, 1, 1, {PageWhen(0, 0, {WaitingTransfer()})}));
    ShellState.transitionActive = 1;
    CurrentScreenState.mainInterpreter.Start(other.commands, 2, -1);
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_EQ(e.x, 11);
    CurrentScreenState.allowPlayerMove = 1;
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_GT(e.x, 11);
}

}  // namespace
