// Parallel common events through their runners, and autorun common events on the main
// interpreter, frame by frame as the frame update runs them.
#include "interpreter/common_event_runner.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/common_event.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "pictures/screen_state.h"
#include "shell/shell_state.h"
#include "support/interpreter_world.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::Var;

using testsupport::Arithmetic;
using testsupport::CommandList;
using testsupport::Common;
using testsupport::Plain;

// Trigger bytes: comparison in the high nibble, kind in the low one.
constexpr uint8_t kParallelWhileEqual = 0x22;
constexpr uint8_t kParallelAlways = 0x03;
constexpr uint8_t kAutorunWhileEqual = 0x21;

class CommonEventRunners : public ::testing::Test {
protected:
    testsupport::InterpreterWorld world;
    int32_t one = 1;
    int32_t zero = 0;

    // Normal variable i += 1, on the store's own slot (the store must not be replaced after).
    EventCommand Count(int i) { return Arithmetic(1, 0, &Variables.series[0][static_cast<size_t>(i)], &one, &zero); }
    int32_t& V(int i) { return Variables.series[0][static_cast<size_t>(i)]; }

    // Common events with the triggers; their lists are given afterwards, once the store stands.
    void Events(std::vector<uint8_t> triggers, int32_t conditionValue = 1) {
        std::vector<CommonEventRecord> events;
        for (uint8_t trigger : triggers) {
            CommonEventRecord event = Common({}, trigger);
            event.conditionVariable = Var(0);
            event.conditionValue = conditionValue;
            events.push_back(event);
        }
        world.SetCommonEvents(events);
    }
    void SetList(int event, std::vector<EventCommand> commands) {
        CommonEventList[static_cast<size_t>(event)].commands = CommandList(std::move(commands));
    }

    // One frame as the frame update runs it: the map (its refresh included), the main
    // interpreter, the parallel common events.
    void Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            CurrentMap.Update();
            CurrentScreenState.mainInterpreter.Run();
            for (CommonEventRunner& runner : CurrentMap.runners) runner.Run();
        }
    }
    // A variable changed the way a command changes it: the map chooses again.
    void Set(int i, int32_t value) {
        V(i) = value;
        CurrentMap.refreshRequested = 1;
    }
};

TEST_F(CommonEventRunners, AParallelEventRunsWhileItsConditionHoldsAndStopsEvenMidWait) {
    Events({kParallelWhileEqual});
    SetList(0, {Count(1), Plain(180, {10}), Count(2)});
    CurrentMap.runners.emplace_back(0);
    Frame();
    EXPECT_TRUE(CurrentMap.runners[0].interpreters.empty());
    EXPECT_EQ(V(1), 0);

    Set(0, 1);
    Frame();
    ASSERT_EQ(CurrentMap.runners[0].interpreters.size(), 1u);
    EXPECT_EQ(CurrentMap.runners[0].interpreters[0].isParallel, 1);
    EXPECT_EQ(V(1), 1);
    Frame(3);
    EXPECT_EQ(V(1), 1);  // waiting

    Set(0, 0);
    Frame();
    EXPECT_TRUE(CurrentMap.runners[0].interpreters.empty());
    Frame(20);
    EXPECT_EQ(V(2), 0);  // the list was dropped in its wait

    // Back on: the list starts again from its first command.
    Set(0, 1);
    Frame();
    EXPECT_EQ(V(1), 2);
    EXPECT_EQ(V(2), 0);
}

TEST_F(CommonEventRunners, AnAlwaysParallelEventStartsAgainAfterItsEnd) {
    Events({kParallelAlways, 0});
    SetList(0, {Count(1)});
    CurrentMap.runners.emplace_back(0);
    // A runner of an event that is not parallel never gets an interpreter.
    CurrentMap.runners.emplace_back(1);
    Frame(3);
    EXPECT_EQ(V(1), 3);
    EXPECT_TRUE(CurrentMap.runners[1].interpreters.empty());
    // The map's refresh keeps a running interpreter as it is.
    CurrentMap.Refresh();
    EXPECT_EQ(CurrentMap.runners[0].interpreters.size(), 1u);
}

TEST_F(CommonEventRunners, AutorunEventsRunOnTheIdleMainInterpreterWhileTheirConditionHolds) {
    Events({kAutorunWhileEqual}, 0);
    SetList(0, {Count(1), Plain(180, {2})});
    EventInterpreter& main = CurrentScreenState.mainInterpreter;
    main.Reset(true);
    Frame();
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(main.commonEventId, 0);
    Frame(2);
    EXPECT_EQ(V(1), 2);  // ended after its wait and started again at once
    // The condition no longer holds: the running list ends, and the event does not start again.
    V(0) = 1;
    Frame(6);
    EXPECT_EQ(V(1), 2);
    EXPECT_FALSE(main.IsRunning());
    V(0) = 0;
    Frame();
    EXPECT_EQ(V(1), 3);
}

TEST_F(CommonEventRunners, StartConditionsCompareByTheHighNibble) {
    std::vector<CommonEventRecord> events(31);
    world.SetCommonEvents(events);
    struct Case {
        uint8_t trigger;
        int32_t variable, value, stored;
        bool holds;
    } cases[] = {
        {0x62, Var(0), 0, 123, true},                               // all bits of 0 are always set
        {0x62, Var(0), 6, 7, true},                                 // bits 1 and 2 of 7
        {0x62, Var(0), 6, 5, false},  {0x72, Var(0), 0, 0, false},  // 7 and above never hold
        {0x12, Var(0), 3, 3, true},                                 // >=
        {0x42, Var(0), 3, 3, false},                                // <
        {0x22, 1600002, 9, 9, true},                                // this common event's self variable 2
    };
    for (const Case& c : cases) {
        CommonEventRecord& event = CommonEventList[30];
        event.trigger = c.trigger;
        event.conditionVariable = c.variable;
        event.conditionValue = c.value;
        V(0) = c.stored;
        Variables.commonSelf[30][2] = c.stored;
        CommonEventRunner runner(30);
        EXPECT_EQ(runner.ConditionHolds(), c.holds) << std::hex << int{c.trigger} << " " << c.stored;
        EXPECT_EQ(runner.interpreters.size(), c.holds ? 1u : 0u);
    }
    // A runner of a number the list lacks runs nothing.
    CommonEventRunner missing(99);
    EXPECT_EQ(missing.TriggerKind(), 0);
    EXPECT_TRUE(missing.CommandList().empty());
    missing.Run();
}

}  // namespace
