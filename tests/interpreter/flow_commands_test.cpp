// The commands that steer a list in their editor form: conditions, loops, branches, labels, waits
// and the ends of events. Effects are counted by compiled arithmetic forms on the test's own ints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_codes.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_variables.h"
#include "interpreter/variable_store.h"
#include "map/game_event.h"
#include "map/game_map_state.h"
#include "pictures/screen_state.h"
#include "shell/shell_state.h"
#include "support/interpreter_world.h"
#include "support/records_writer.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::Var;

using testsupport::Arithmetic;
using testsupport::CommandList;
using testsupport::Plain;

class FlowCommands : public ::testing::Test {
protected:
    testsupport::InterpreterWorld world;
    int32_t one = 1;
    int32_t zero = 0;
    int32_t counters[4] = {};

    // counters[i] += 1, at an indent.
    EventCommand Count(int i, uint8_t indent = 0) {
        EventCommand command = Arithmetic(1, 0, &counters[i], &one, &zero);
        command.indent = indent;
        return command;
    }
    // A command of `code` with its int arguments and strings at an indent.
    static EventCommand Cmd(int32_t code, std::vector<int32_t> arguments = {}, uint8_t indent = 0,
                            std::vector<std::string> strings = {}) {
        return testsupport::Command(code, std::move(arguments), std::move(strings), indent);
    }

    // Runs `commands` as common event 0 on a fresh interpreter until it ends (or `frames` pass).
    EventInterpreter& Run(std::vector<EventCommand> commands, int frames = 1, int mapEvent = -1, int commonEvent = 0) {
        list = CommandList(std::move(commands));
        interpreter = EventInterpreter();
        interpreter.Start(list, mapEvent, commonEvent);
        world.RunFrames(interpreter, frames);
        return interpreter;
    }

    std::vector<EventCommand> list;
    EventInterpreter interpreter;
};

TEST_F(FlowCommands, ANumberConditionRecordsItsFirstComparisonThatHolds) {
    Variables.series[0][0] = 5;
    Variables.series[0][1] = 6;
    struct Case {
        const char* name;
        std::vector<int32_t> arguments;
        int chosen;
    } cases[] = {
        {"no comparison: only the else case runs", {0}, 0},
        {"V0 == 5", {1, Var(0), 5, 2}, 1},
        {"V0 > V1 fails, V1 > V0 holds", {2, Var(0), Var(1), 0, Var(1), Var(0), 0}, 2},
        {"operator 6 with 0 on the right always holds", {1, Var(0), 0, 6}, 1},
        {"bits 5 and 4 of 6 are not all set", {1, Var(1), 5, 6}, 0},
        {"with option bit 4 the right side is the number 2,000,005", {1, Var(0), Var(5), 0x10 | 5}, 1},
        {"without it 2,000,005 is a variable (0)", {1, Var(0), Var(5), 0}, 1},
        {"operators 7 to 15 never hold", {1, Var(0), 5, 7}, 0},
        {"a count of 17 means 1", {17, Var(0), 4, 0}, 1},
    };
    for (const Case& c : cases) {
        Run({Cmd(111, c.arguments, 3)});
        EXPECT_EQ(interpreter.branchSlots[3], c.chosen) << c.name;
    }
}

TEST_F(FlowCommands, AStringConditionComparesTheStoredLeftWithTheExpandedRight) {
    SetStringVariable(3000000, "abc");
    SetStringVariable(3000001, "ab");
    Variables.series[0][0] = 7;
    SetStringVariable(3000002, "x7");
    struct Case {
        const char* name;
        int32_t left;
        uint32_t op;
        std::string right;
        int chosen;
    } cases[] = {
        {"starts with", 3000000, 3, "ab", 1},
        {"contains", 3000000, 2, "bc", 1},
        {"equal fails", 3000000, 0, "ab", 0},
        {"differ", 3000000, 1, "ab", 1},
        {"operator 4 never holds", 3000000, 4, "abc", 0},
        {"the right side is expanded", 3000002, 0, "x\\v[0]", 1},
        {"an empty right side is contained nowhere", 3000000, 2, "", 0},
    };
    for (const Case& c : cases) {
        Run({Cmd(112, {1, static_cast<int32_t>(static_cast<uint32_t>(c.left) | (c.op << 28))}, 2, {c.right})});
        EXPECT_EQ(interpreter.branchSlots[2], c.chosen) << c.name;
    }
    // The right side from a string variable (bits 24-27), second comparison holding.
    Run({Cmd(112,
             {2, static_cast<int32_t>(3000000u | (1u << 28)), static_cast<int32_t>(3000000u | (1u << 24) | (3u << 28)),
              0, 3000001},
             1, {"abc"})});
    EXPECT_EQ(interpreter.branchSlots[1], 2);
}

TEST_F(FlowCommands, CountLoopsRunTheirBodyTheGivenNumberOfTimes) {
    for (int passes : {3, 1, 0, -4}) {
        counters[0] = counters[1] = 0;
        Run({Cmd(179, {passes}), Count(0, 1), Cmd(498), Count(1)});
        EXPECT_EQ(counters[0], std::max(passes, 0)) << passes;
        EXPECT_EQ(counters[1], 1) << passes;
        EXPECT_TRUE(interpreter.loopIndents.empty());
    }
    // A count from a variable.
    Variables.series[0][2] = 4;
    counters[0] = 0;
    Run({Cmd(179, {Var(2)}), Count(0, 1), Cmd(498)});
    EXPECT_EQ(counters[0], 4);
}

TEST_F(FlowCommands, BreakAndContinueLeaveOrRepeatTheInnermostLoop) {
    // An endless loop around a count loop of 3 whose continue skips the count on every pass; the
    // outer loop breaks after its first pass.
    Run({Cmd(170), Cmd(179, {3}, 1), Count(0, 2), Cmd(176, {}, 2), Count(1, 2), Cmd(498, {}, 1), Count(2, 1),
         Cmd(171, {}, 1), Count(3, 1), Cmd(498)});
    EXPECT_EQ(counters[0], 3);
    EXPECT_EQ(counters[1], 0);  // continue on the last pass leaves the loop too
    EXPECT_EQ(counters[2], 1);
    EXPECT_EQ(counters[3], 0);
    EXPECT_TRUE(interpreter.loopIndents.empty());
    EXPECT_FALSE(interpreter.IsRunning());
}

TEST_F(FlowCommands, LoopCommandsWithoutTheirLoopEndSafely) {
    // Break and continue outside a loop do nothing; a loop end that no start opened goes on.
    Run({Cmd(171), Cmd(176), Cmd(498), Count(0)});
    EXPECT_EQ(counters[0], 1);
    EXPECT_FALSE(interpreter.IsRunning());
    // A loop end whose loop has passes left but no start before it: the loop ends there.
    list = CommandList({Count(1, 1), Cmd(498, {}, 1), Count(2)});
    interpreter = EventInterpreter();
    interpreter.Start(list, -1, 0);
    interpreter.loopIndents = {0};
    interpreter.loopCounts = {5};
    world.RunFrame(interpreter);
    EXPECT_EQ(counters[1], 1);
    EXPECT_EQ(counters[2], 1);
    EXPECT_TRUE(interpreter.loopIndents.empty());
    // Only one of the two stacks holds an entry: nothing breaks either.
    list = CommandList({Cmd(176), Cmd(498), Count(3)});
    interpreter = EventInterpreter();
    interpreter.Start(list, -1, 0);
    interpreter.loopCounts = {2};
    world.RunFrame(interpreter);
    EXPECT_EQ(counters[3], 1);
}

TEST_F(FlowCommands, CasesSkipToTheNextCommandOfTheirIndent) {
    // A condition that chose case 2: case 1 is skipped, case 2 runs and falls through to the else
    // command, which skips to the branch end.
    Variables.series[0][0] = 2;
    Run({Cmd(111, {2, Var(0), 1, 2, Var(0), 2, 2}), Cmd(401, {1}), Count(0, 1), Cmd(401, {2}), Count(1, 1),
         Cmd(420, {0}), Count(2, 1), Cmd(499), Count(3)});
    EXPECT_EQ(counters[0], 0);
    EXPECT_EQ(counters[1], 1);
    EXPECT_EQ(counters[2], 0);
    EXPECT_EQ(counters[3], 1);
    EXPECT_EQ(interpreter.branchSlots[0], kBranchEntered);
    // A choice case whose number differs from the slot skips to the next command of its indent;
    // the cancel case whose number is the slot's runs.
    list = CommandList({Cmd(402, {0}, 4), Count(0, 5), Cmd(421, {3}, 4), Count(1, 5), Cmd(499, {}, 4)});
    interpreter = EventInterpreter();
    interpreter.Start(list, -1, 0);
    interpreter.branchSlots[4] = 3;
    counters[0] = counters[1] = 0;
    world.RunFrame(interpreter);
    EXPECT_EQ(counters[0], 0);
    EXPECT_EQ(counters[1], 1);
}

TEST_F(FlowCommands, LabelJumpsFixTheLoopsTheyLeaveAndEnter) {
    // Backward out of a loop entered after the label: the loop is popped each time. The third
    // pass breaks out and waits, with no loop left open.
    EventCommand countV0 = Arithmetic(1, 0, &Variables.series[0][0], &one, &zero);
    Run({Cmd(212, {}, 0, {"top"}), countV0, Cmd(170), Cmd(111, {1, Var(0), 3, 1}, 1), Cmd(401, {1}, 1), Cmd(171, {}, 2),
         Cmd(420, {0}, 1), Cmd(213, {}, 2, {"top"}), Cmd(499, {}, 1), Cmd(498), Cmd(180, {5})});
    EXPECT_EQ(Variables.series[0][0], 3);
    EXPECT_TRUE(interpreter.IsRunning());
    EXPECT_TRUE(interpreter.loopIndents.empty());
    EXPECT_TRUE(interpreter.loopCounts.empty());

    // Forward into a count loop's body: the loop is pushed with no passes left, so its end does
    // not repeat it.
    counters[0] = 0;
    Run({Cmd(213, {}, 0, {"inside"}), Cmd(179, {5}), Count(1, 1), Cmd(212, {}, 1, {"inside"}), Count(0, 1), Cmd(498),
         Count(2)});
    EXPECT_EQ(counters[1], 0);
    EXPECT_EQ(counters[0], 1);
    EXPECT_EQ(counters[2], 1);
    EXPECT_TRUE(interpreter.loopIndents.empty());

    // Out of an endless loop backwards to a label before it, then forward past a label that
    // matches later: the first label before the jump wins.
    counters[0] = counters[1] = 0;
    list = CommandList({Cmd(212, {}, 0, {"L"}), Count(0), Cmd(170), Cmd(213, {}, 1, {"L"}), Cmd(498),
                        Cmd(212, {}, 0, {"L"}), Count(1)});
    interpreter = EventInterpreter();
    interpreter.Start(list, -1, 0);
    FrameCommandLimit = 40;
    world.RunFrame(interpreter);
    EXPECT_GT(counters[0], 3);
    EXPECT_EQ(counters[1], 0);
    // Each pass popped the loop it left: the stacks never grow.
    EXPECT_LE(interpreter.loopIndents.size(), 1u);
    FrameCommandLimit = kFrameCommandLimit;

    // A label that does not exist: the jump does nothing.
    counters[0] = 0;
    Run({Cmd(213, {}, 0, {"nowhere"}), Count(0)});
    EXPECT_EQ(counters[0], 1);
    // Label names are expanded when the jump runs.
    Variables.series[0][3] = 4;
    counters[0] = counters[1] = 0;
    Run({Cmd(213, {}, 0, {"L\\v[3]"}), Count(0), Cmd(212, {}, 0, {"L4"}), Count(1)});
    EXPECT_EQ(counters[0], 0);
    EXPECT_EQ(counters[1], 1);
}

TEST_F(FlowCommands, WaitsHoldTheListForTheirFrames) {
    Run({Cmd(180, {3}), Count(0)}, 3);
    EXPECT_EQ(counters[0], 0);
    world.RunFrame(interpreter);
    EXPECT_EQ(counters[0], 1);  // the fourth frame
    // A negative wait does not wait.
    Run({Cmd(180, {-5}), Count(1)});
    EXPECT_EQ(counters[1], 1);
    // Waiting for move routes holds while any character runs a forced route.
    Game_Event& event = world.AddEvent(2);
    event.routeForced = 1;
    Run({Cmd(202), Count(2)}, 2);
    EXPECT_EQ(counters[2], 0);
    CurrentMap.events[0].routeForced = 0;
    world.RunFrame(interpreter);
    EXPECT_EQ(counters[2], 1);
}

TEST_F(FlowCommands, ErasingFromACommonEventSaysSoOnceAndGoesOn) {
    Run({Cmd(173, {-1, 0}), Count(0)}, 3);
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].substr(0, popups[0].find('\n')),
              "【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。");
    EXPECT_EQ(counters[0], 1);
    // Neither a map event nor a common event: nothing to erase, the list goes on too.
    Run({Cmd(173, {-1, 0}), Count(1)}, 2, -1, -1);
    EXPECT_EQ(counters[1], 1);
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(FlowCommands, ErasingAnotherEventYieldsTheRestOfTheFrame) {
    world.AddEvent(4);
    Run({Cmd(173, {4, 10}), Count(0)});
    EXPECT_EQ(counters[0], 0);
    // The event fades out over the 10 frames; the map's update erases it then.
    EXPECT_TRUE(CurrentMap.events[0].IsBeingErased());
    EXPECT_EQ(CurrentMap.events[0].eraseDuration, 10);
    world.RunFrame(interpreter);
    EXPECT_EQ(counters[0], 1);
}

TEST_F(FlowCommands, ErasingItsOwnEventEndsTheList) {
    world.AddEvent(6);
    Run({Cmd(173, {-1, 0}), Count(0)}, 2, 6, -1);
    EXPECT_TRUE(CurrentMap.events[0].IsBeingErased());
    EXPECT_FALSE(interpreter.IsRunning());
    EXPECT_EQ(counters[0], 0);
}

TEST_F(FlowCommands, EndingTheEventAndReturningToTheTitle) {
    Run({Cmd(172), Count(0)});
    EXPECT_FALSE(interpreter.IsRunning());
    EXPECT_EQ(counters[0], 0);
    Run({Cmd(174), Count(0)});
    EXPECT_EQ(ShellState.SceneState, kSceneTitle);
    EXPECT_EQ(ReadSystemNumber(Variables, 120), 2);
    EXPECT_FALSE(interpreter.IsRunning());
    EXPECT_EQ(counters[0], 0);
}

TEST_F(FlowCommands, StopAllAsksOnlyARunningMainInterpreter) {
    Run({Cmd(1002)});
    EXPECT_EQ(StopAllEventsFlag, 0);
    std::vector<EventCommand> mainList = CommandList({Cmd(180, {10})});
    CurrentScreenState.mainInterpreter.Start(mainList, -1, 0);
    Run({Cmd(1002)});
    EXPECT_EQ(StopAllEventsFlag, 1);
    // The main interpreter acts on it at its next pass: its wait ends with its list.
    CurrentScreenState.mainInterpreter.isMain = true;
    world.RunFrame(CurrentScreenState.mainInterpreter);
    EXPECT_EQ(StopAllEventsFlag, 0);
    EXPECT_FALSE(CurrentScreenState.mainInterpreter.IsRunning());
}

}  // namespace
