// Calls of common events and map-event pages, calls by name with the import of a ".common" file,
// and reservations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/common_event.h"
#include "interpreter/commands/flow.h"
#include "interpreter/common_event_compiler.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "pictures/screen_state.h"
#include "shell/outer_loop.h"
#include "shell/shell_state.h"
#include "shell/startup_globals.h"
#include "support/interpreter_world.h"
#include "support/records_writer.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::Str;
using testsupport::Var;

using testsupport::Arithmetic;
using testsupport::CommandList;
using testsupport::Common;
using testsupport::Plain;

constexpr int32_t CommonTarget(int c) {
    return 500000 + c;
}
// Call options: n number arguments, s string arguments, text bits, return wish.
constexpr int32_t Options(int numbers, int strings, int32_t textBits = 0, bool wantsReturn = false) {
    return numbers | (strings << 4) | (textBits << 12) | (wantsReturn ? 1 << 24 : 0);
}

class Calls : public ::testing::Test {
protected:
    Calls() {
        CommonEventNameIndex.clear();
        ImportedCommonEventFiles.clear();
    }
    ~Calls() override {
        CommonEventNameIndex.clear();
        ImportedCommonEventFiles.clear();
        TestPlay = 0;
    }

    testsupport::InterpreterWorld world;
    int32_t one = 1;
    int32_t zero = 0;

    int32_t& V(int i) { return Variables.series[0][static_cast<size_t>(i)]; }
    // Normal variable i += 1, on the store's own slot.
    EventCommand Count(int i) { return Arithmetic(1, 0, &V(i), &one, &zero); }
    // Events with empty lists; their lists are given once the store stands.
    void Events(size_t count) { world.SetCommonEvents(std::vector<CommonEventRecord>(count, Common({}))); }
    void SetList(int event, std::vector<EventCommand> commands) {
        CommonEventList[static_cast<size_t>(event)].commands = CommandList(std::move(commands));
    }
    // Runs `commands` on a fresh interpreter as common event `commonEvent` for a frame.
    EventInterpreter& Run(std::vector<EventCommand> commands, int commonEvent = 0, int mapEvent = -1) {
        list = CommandList(std::move(commands));
        caller = EventInterpreter();
        caller.Start(list, mapEvent, commonEvent);
        world.RunFrame(caller);
        return caller;
    }
    std::string FirstLine(const std::string& popup) { return popup.substr(0, popup.find('\n')); }

    std::vector<EventCommand> list;
    EventInterpreter caller;
};

TEST_F(Calls, ArgumentsGoToTheCalleesSelfVariablesAndItsValueComesBack) {
    Events(3);
    // Event 1 adds its two number arguments into self variable 2 and returns it; event 2 returns
    // its string argument.
    std::vector<int32_t>& self1 = Variables.commonSelf[1];
    SetList(1, {Arithmetic(0, 0, &self1[2], &self1[0], &self1[1])});
    CommonEventList[1].returnSelfVariable = 2;
    CommonEventList[2].returnSelfVariable = 5;
    V(0) = 5;
    SetStringVariable(Str(0), "abc");
    Run({
        // Two numbers and a string variable: the receiver is argument 6.
        Plain(210, {CommonTarget(1), Options(2, 1, 0, true), Var(0), 7, Str(0), Var(4)}),
        // A text argument, expanded in the caller, returned into string variable 1.
        testsupport::Command(210, {CommonTarget(2), Options(0, 1, 1, true), 0, Str(1)}, {"", "Hi \\v[0]"}),
        // Into this common event's own self variable 3 (the caller is common event 0).
        Plain(210, {CommonTarget(1), Options(2, 0, 0, true), 1, 2, 1600003}),
        // No wish for the value: nothing comes back.
        Plain(210, {CommonTarget(1), Options(2, 0), 100, 200, Var(6)}),
    });
    EXPECT_FALSE(caller.IsRunning());
    EXPECT_EQ(V(4), 12);
    EXPECT_EQ(Variables.commonSelfStrings[1][0], "abc");
    EXPECT_EQ(Variables.strings.at(1), "Hi 5");
    EXPECT_EQ(Variables.commonSelf[0][3], 3);
    EXPECT_EQ(self1[2], 300);
    EXPECT_EQ(V(6), 0);
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(Calls, TheChildRunsBeforeItsCallerGoesOnAndKeepsItWaiting) {
    Events(2);
    SetList(1, {Count(1), Plain(180, {2}), Count(2)});
    Run({Plain(210, {CommonTarget(1), 0}), Count(3)});
    ASSERT_EQ(caller.children.size(), 1u);
    EXPECT_EQ(caller.children[0].callDepth, 1);
    EXPECT_EQ(caller.children[0].commonEventId, 1);
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(V(3), 0);
    world.RunFrames(caller, 3);
    EXPECT_EQ(V(2), 1);
    EXPECT_EQ(V(3), 1);
    EXPECT_TRUE(caller.children.empty());
}

TEST_F(Calls, RelativeTargetsCountFromTheCallersOwnCommonEvent) {
    Events(8);
    for (int c = 0; c < 8; ++c) SetList(c, {Count(c)});
    struct Case {
        int caller;
        int32_t target;
        int called;
    } cases[] = {
        {4, 600101, 5},
        {0, 600000, 0},  // 0 - 100, clamped to the first
        {1, 699999, 7},  // clamped to the last
        {3, 600100, 3},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 8; ++i) V(i) = 0;
        Run({Plain(210, {c.target, 0})}, c.caller);
        EXPECT_EQ(V(c.called), 1) << c.caller << " " << c.target;
    }
    // A common event the list lacks: test play says so, play does nothing.
    Run({Plain(210, {CommonTarget(8), 0})});
    EXPECT_TRUE(world.TakePopups().empty());
    TestPlay = 1;
    Run({Plain(210, {CommonTarget(8), 0})});
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "【テストプレイ専用エラー】\n存在しないコモンEv8を呼び出そうとしました\n");
}

TEST_F(Calls, ACallAtDepthFiveHundredRunsAndOneFromBelowItIsRefused) {
    Events(1);
    CommonEventList[0].name = "Deep";
    SetList(0, {Count(0), Plain(210, {CommonTarget(0), 0})});
    caller = EventInterpreter();
    caller.Start(CommonEventList[0].commands, -1, 0);
    world.RunFrame(caller);
    // Depths 0 to 501 ran: the call from depth 500 still happened, the one from 501 did not.
    EXPECT_EQ(V(0), 502);
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(FirstLine(popups[0]),
              "【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。");
    EXPECT_NE(popups[0].find("\nコモンイベント 0 [Deep]\n"), std::string::npos);
    // The chain unwound in the same frame.
    EXPECT_FALSE(caller.IsRunning());
}

TEST_F(Calls, AMapEventPageThatCallsItselfIsRefusedAtTheSameDepth) {
    Events(1);
    Game_Event& event = world.AddEvent(3);
    event.record.name = "Looper";
    event.record.pages[0].commands = CommandList({Count(0), Plain(210, {-1, 0})});
    caller = EventInterpreter();
    caller.Start(event.record.pages[0].commands, 3, -1);
    world.RunFrame(caller);
    EXPECT_EQ(V(0), 502);
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("\nマップEv 3 [Looper]\n"), std::string::npos);
    EXPECT_FALSE(caller.IsRunning());
    // Map and common calls count together.
    SetList(0, {Count(1), Plain(210, {3, 1})});
    event.record.pages.resize(2);
    event.record.pages[1].commands = CommandList({Plain(210, {CommonTarget(0), 0})});
    Run({Plain(210, {CommonTarget(0), 0})});
    EXPECT_EQ(V(1), 251);
    EXPECT_EQ(world.TakePopups().size(), 1u);
}

TEST_F(Calls, MapEventPagesByNumberByVariableOrTheActivePage) {
    Events(1);
    Game_Event& event = world.AddEvent(5);
    event.record.pages.resize(2);
    event.record.pages[0].commands = CommandList({Count(1)});
    event.record.pages[1].commands = CommandList({Count(2)});
    V(3) = 2;  // page 1 through a variable: the stored argument is the variable's number - 1
    Run({Plain(210, {5, 1}), Plain(210, {5, 0}), Plain(210, {5, Var(3) - 1}), Plain(210, {-1, 1})}, -1, 5);
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(V(2), 3);
    ASSERT_TRUE(caller.children.empty());
    // Older games read the page argument as a value.
    world.SetDataVersion(322);
    V(4) = 1;
    Run({Plain(210, {5, Var(4)})});
    EXPECT_EQ(V(2), 4);
    world.SetDataVersion(325);
    // The active page (none is chosen yet: an empty list) and pages that do not exist.
    Run({Plain(210, {5, -1}), Plain(210, {5, 2}), Plain(210, {9, 0}), Plain(210, {5, INT32_MAX}), Plain(210, {-1, 0})});
    EXPECT_FALSE(caller.IsRunning());
    EXPECT_TRUE(world.TakePopups().empty());
    TestPlay = 1;
    Run({Plain(210, {5, 2})});
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "【テストプレイ専用エラー】\n存在しないマップEv5,ページ2を呼び出そうとしました\n");
}

TEST_F(Calls, AReturnIntoThisEventsSelfVariableNeedsAMapEvent) {
    Events(2);
    CommonEventList[1].returnSelfVariable = 0;
    Run({Plain(210, {CommonTarget(1), Options(0, 0, 0, true), 1100002})});
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(FirstLine(popups[0]),
              "マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => 1100002");
}

TEST_F(Calls, ByNameThroughTheIndexOrAnImportFile) {
    Events(2);
    CommonEventList[0].name = "Caller";
    CommonEventList[1].name = "Waiter";
    // Lists in editor form, compiled as the game compiles them.
    CommonEventList[0].commands = CommandList(
        {testsupport::Command(300, {0, Options(1, 0), 42}, {"extra.common"}), Plain(121, {Var(6), Var(6), 1, 0})});
    CommonEventList[1].commands =
        CommandList({Plain(121, {Var(7), Var(7), 1, 0}), Plain(180, {3}), Plain(121, {Var(8), Var(8), 1, 0})});
    testsupport::CommonEventEntry imported =
        testsupport::CommonEvent("Imported", CommandList({Plain(121, {Var(5), 1600000, 0, 0})}));
    world.folder.Write("extra.common", testsupport::AsText(testsupport::CommonEventImportBytes({imported})));
    Variables.CompileCommonEventLists();
    // Growing the list must move its records: no room is left.
    CommonEventList.events.shrink_to_fit();

    // A parallel interpreter runs event 1 in place and waits in it while the import happens.
    EventInterpreter parallel;
    parallel.isParallel = 1;
    parallel.Start(CommonEventList[1].commands, -1, 1);
    world.RunFrame(parallel);
    EXPECT_EQ(V(7), 1);

    EventInterpreter& main = CurrentScreenState.mainInterpreter;
    main.Reset(true);
    main.Start(CommonEventList[0].commands, -1, 0);
    world.RunFrame(main);
    ASSERT_EQ(CommonEventList.size(), 3u);
    EXPECT_EQ(CommonEventList[2].name, "Imported");
    EXPECT_EQ(V(5), 42);
    EXPECT_EQ(V(6), 1);
    EXPECT_EQ(CommonEventNameIndex.at("Imported"), 2);
    EXPECT_EQ(Variables.commonSelf.size(), 3u);
    world.RunFrames(parallel, 4);
    EXPECT_EQ(V(8), 1);

    // The file is inserted once; the index finds the event by its name too.
    CommonEventNameIndex["Waiter"] = 1;
    Run({testsupport::Command(300, {0, Options(1, 0), 43}, {"extra.common"}),
         testsupport::Command(300, {0, Options(0, 0)}, {"Waiter"}), testsupport::Command(300, {}, {"nobody"})});
    EXPECT_EQ(CommonEventList.size(), 3u);
    EXPECT_EQ(V(5), 43);
    EXPECT_EQ(V(7), 2);
    // A parallel interpreter says it should not, and names that leave the game folder are refused.
    world.TakePopups();
    Run({testsupport::Command(300, {}, {"../extra.common"}), testsupport::Command(300, {}, {"/tmp/extra.common"})});
    EXPECT_EQ(CommonEventList.size(), 3u);
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(FirstLine(popups[0]), "【エラー】並列イベント中では.commonファイルの読み込みはできません。");
}

TEST_F(Calls, ReservationsNameACommonEventTheListHasOrStartAMapEvent) {
    Events(3);
    SetList(1, {Count(1)});
    // An autorun event (while V0 == 0) that notes V1 when it starts, then waits.
    SetList(2, {Arithmetic(0, 0, &V(3), &V(1), &zero), Plain(180, {100})});
    CommonEventList[2].trigger = 0x21;
    CommonEventList[2].conditionVariable = Var(0);
    Run({Plain(211, {CommonTarget(1)})});
    EXPECT_EQ(ShellState.ReservedCommonEvent, 1);
    // A later reservation replaces it; one of an event the list lacks reserves nothing.
    Run({Plain(211, {CommonTarget(2)}), Plain(211, {CommonTarget(1)}), Plain(211, {CommonTarget(40)})});
    EXPECT_EQ(ShellState.ReservedCommonEvent, 1);
    // The reserved event runs before the autorun one.
    EventInterpreter& main = CurrentScreenState.mainInterpreter;
    main.Reset(true);
    world.RunFrame(main);
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(V(3), 1);
    EXPECT_EQ(main.commonEventId, 2);
    EXPECT_EQ(ShellState.ReservedCommonEvent, -1);
    // A reservation set from elsewhere with a number the list lacks starts nothing.
    ShellState.ReservedCommonEvent = 77;
    main.Reset(true);
    main.SelectNextEvent();
    EXPECT_EQ(ShellState.ReservedCommonEvent, -1);
    // Map events: the event when the map holds it; -1 is no event here.
    world.AddEvent(4);
    Run({Plain(211, {4}), Plain(211, {-1}), Plain(211, {12})});
    EXPECT_FALSE(caller.IsRunning());
}

}  // namespace
