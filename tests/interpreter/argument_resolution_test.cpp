/*
 * Checks how argument numbers that are relative to the running event become absolute variable
 * numbers, and how these are then read, stored, logged and put into move routes. The fixture fills
 * the shared variable store with a different value in each place it uses, so a wrong map, event or
 * slot shows up as a wrong number. The tests start interpreters with a map event and a common
 * event id, -1 standing for none, and call their resolving and storing methods directly instead of
 * running commands.
 */
#include "interpreter/argument_resolution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/move_route.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "services/debug_log_window.h"
#include "support/data_file_writer.h"
#include "support/interpreter_world.h"
#include "support/records_writer.h"

namespace {

using testsupport::Plain;

class ArgumentResolution : public ::testing::Test {
protected:
    ArgumentResolution() {
        // Eight entries, so that common event 7, which the interpreter below runs, exists.
        world.SetCommonEvents(std::vector<CommonEventRecord>(8, testsupport::Common({})));
        world.AddEvent(12, 10, 4);
        world.AddEvent(5, 6, 2);
        Variables.commonSelf[7][3] = 73;
        Variables.commonSelfStrings[7][1] = "seven";
        Variables.mapSelf.resize(5);
        Variables.mapSelf[1].resize(13);
        Variables.mapSelf[1][0] = {9};
        Variables.mapSelf[1][5] = {0, 0, 0, 53};
        // Indexed by map, event and slot: 1000124 is event 12, slot 4, and reads the 41 here.
        Variables.mapSelf[1][12] = {0, 0, 0, 0, 41};
        Variables.mapSelf[3] = {{}, {}, {33}};
        Variables.mapSelf[4] = {{}, {}, {44}};
        Variables.series[0][4] = 24;
        list = testsupport::CommandList({});
        interpreter.Start(list, 12, 7);
    }

    testsupport::InterpreterWorld world;
    std::vector<EventCommand> list;
    EventInterpreter interpreter;
};

// The map event counts in tens and the common event in hundreds: 1100004 gives 1000000 + 12 * 10 +
// 4 = 1000124, and 1600003 gives 15000000 + 7 * 100 + 3 = 15000703. With the last flag false,
// 1100004 stays as it is.
TEST_F(ArgumentResolution, RelativeNumbersAreRebasedForTheRunningEvent) {
    struct Case {
        int mapEvent, commonEvent, number, rebased;
        bool thisEventBand;
    } cases[] = {
        {12, 7, 1600003, 15000703, true},  {12, 7, 1100004, 1000124, true},  {12, 7, 9190006, 9100126, true},
        {12, 7, 1100004, 1100004, false},  {12, 7, 1699999, 15000799, true}, {-1, -1, 1100004, 999994, true},
        {-1, -1, 9190006, 9099996, true},  {-1, -1, 1600001, 14999901, true}, {12, 7, 999999, 999999, true},
        {12, 7, 1000000, 1000000, true},   {12, 7, 1200000, 1200000, true},  {12, 7, 9200000, 9200000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RebaseVariableNumber(c.number, c.mapEvent, c.commonEvent, c.thisEventBand), c.rebased) << c.number;

    EXPECT_EQ(interpreter.ResolveNumberArg(1600003), 73);
    EXPECT_EQ(interpreter.ResolveNumberArg(1100004), 41);
    EXPECT_EQ(interpreter.ResolveNumberArg(9190002), 10);
    EXPECT_EQ(interpreter.ResolveNumberArg(1000000), 9);
    // String slots begin at 5, so 1600006 reads commonSelfStrings[7][1].
    EXPECT_EQ(interpreter.ResolveStringArg(1600006), "seven");
    // A literal is the result itself, without touching the store.
    Variables.selfVariableMap = 4;
    EXPECT_EQ(interpreter.ResolveNumberArg(999999), 999999);
    EXPECT_EQ(Variables.selfVariableMap, 4);
    Variables.selfVariableMap = -1;
    EXPECT_EQ(interpreter.ResolveStringArg(999999), "<<ERROR>>");
    // Without a map event this event's self variables read as literals.
    EventInterpreter common;
    common.Start(list, -1, 7);
    // Event -1 gives 1000000 - 10 + 4 = 999994, which is below the first variable number.
    EXPECT_EQ(common.ResolveNumberArg(1100004), 999994);
}

TEST_F(ArgumentResolution, AMapEventReadsTheSelfVariablesOfTheMapItStartedOn) {
    CurrentMap.mapId = 3;
    EventInterpreter mapEvent, commonEvent;
    mapEvent.Start(list, 2, -1);
    commonEvent.Start(list, 2, 5);
    CurrentMap.mapId = 4;  // transferred while both run
    EXPECT_EQ(mapEvent.ResolveNumberArg(1100000), 33);
    // Started with a common event id, this one follows the current map, 4, until the data version
    // is set to 316 below; then it too reads map 3.
    EXPECT_EQ(commonEvent.ResolveNumberArg(1100000), 44);
    world.SetDataVersion(316);
    EXPECT_EQ(commonEvent.ResolveNumberArg(1100000), 33);
    // The map chosen for a read must not stay behind in the shared store, or later reads would use
    // it.
    EXPECT_EQ(Variables.selfVariableMap, -1);
    commonEvent.StoreNumber(1100001, 5);
    // The row held only slot 0; the store to slot 1 lengthens it.
    EXPECT_EQ(Variables.mapSelf[3][2], (std::vector<int32_t>{33, 5}));
}

TEST_F(ArgumentResolution, StoresGoToTheRebasedNumberOrAreRefusedWithoutAMapEvent) {
    interpreter.StoreNumber(1100003, 8);
    EXPECT_EQ(Variables.mapSelf[1][12][3], 8);
    interpreter.StoreString(1600005, "five");
    EXPECT_EQ(Variables.commonSelfStrings[7][0], "five");
    interpreter.StoreNumber(9190002, 14);
    EXPECT_EQ(CurrentMap.events[0].x, 14);

    EventInterpreter common;
    common.Start(list, -1, 7);
    common.StoreNumber(1100003, 1);
    common.StoreString(1100003, "x");
    // One popup for each refused store, number and string, naming the number as written, not the
    // rebased one.
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0],
              "マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => 1100003\n"
              "処理地点:【行 0 】\n");
    EXPECT_EQ(Variables.mapSelf[1][0], std::vector<int32_t>{9});
}

TEST_F(ArgumentResolution, WatchedStoresAreLoggedWhileTheDebugLogIsOpen) {
    WatchedVariables = {2000004, 15000705, 2000004};
    RunningMapEventId = 12;
    RunningCommonEventId = 7;
    RunningLine = 4;
    interpreter.StoreNumber(2000004, 9);
    EXPECT_EQ(DebugLogText, "");  // the window is closed
    DebugWindowOpen = 1;
    interpreter.StoreNumber(2000004, 9);
    // Not in the watch list, so it adds no line.
    interpreter.StoreNumber(2000005, 1);
    const std::string place = "\r\n     -->[MapEv12/ｺﾓﾝ7/4行]\r\n";
    // One line per matching watch entry, in the game's code page.
    std::string number = testsupport::CodePageText(932, "# ValWatch=>  2000004 = 9" + place);
    EXPECT_EQ(DebugLogText, number + number);
    EXPECT_EQ(DebugLogChanged, 1);
    DebugLogText.clear();
    RunningMapEventId = -1;
    // Matches the watch entry 15000705: the comparison uses the rebased number. The place comes
    // from the Running globals, so -1 there drops the map event part although the interpreter was
    // started with 12.
    interpreter.StoreString(1600005, "hi");
    EXPECT_EQ(DebugLogText, testsupport::CodePageText(932, "# ValWatch=>  15000705 = hi\r\n     -->[ｺﾓﾝ7/4行]\r\n"));
}

TEST_F(ArgumentResolution, AMoveRouteReadsItsTargetsSelfVariables) {
    MoveRoute route = testsupport::Route({testsupport::Step(1, {1100003, 1000012, 2000004, 9190002, 1600003, 7}),
                                          testsupport::Step(28, {1100003, 1100003}), testsupport::Step(55, {2000004})});
    std::vector<EventCommand> moveList = testsupport::CommandList({Plain(201, {5})});
    interpreter.Start(moveList, 12, 7);
    // The route's target, event 5, comes from this command's argument, so 1100003 becomes 1000053
    // and not 1000123.
    interpreter.currentCommand = &moveList[0];

    MoveRoute newer = interpreter.RebaseRouteSelfVariables(route);
    EXPECT_EQ(newer.commands[0].arguments, (std::vector<int32_t>{1000053, 1000012, 2000004, 6, 73, 7}));
    // Step 28 keeps its first argument as written; only the second is rebased.
    EXPECT_EQ(newer.commands[1].arguments, (std::vector<int32_t>{1100003, 1000053}));
    EXPECT_EQ(newer.commands[2].arguments, (std::vector<int32_t>{2000004}));
    EXPECT_EQ(interpreter.mapEventId, 12);

    world.SetDataVersion(324);
    MoveRoute older = interpreter.RebaseRouteSelfVariables(route);
    // At data version 324 variable numbers are replaced by their values: 1000053 by 53, 2000004 by
    // 24, and 1000012 by 0, as event 1 has no values stored.
    EXPECT_EQ(older.commands[0].arguments, (std::vector<int32_t>{53, 0, 24, 6, 73, 7}));
    EXPECT_EQ(older.commands[1].arguments, (std::vector<int32_t>{1100003, 53}));
    EXPECT_EQ(older.commands[2].arguments, (std::vector<int32_t>{2000004}));
}

}  // namespace
