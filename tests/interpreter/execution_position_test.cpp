#include "interpreter/execution_position.h"

#include <gtest/gtest.h>

#include "catalogue/message_catalogue.h"
#include "interpreter/event_interpreter.h"
#include "state/shell_state.h"
#include "support/interpreter_world.h"

namespace {

// An interpreter at a position, as the run loop leaves it.
void Place(EventInterpreter& interpreter, int mapEvent, int commonEvent, int pc) {
    interpreter.mapEventId = mapEvent;
    interpreter.commonEventId = commonEvent;
    interpreter.pc = pc;
}

class ExecutionPosition : public ::testing::Test {
protected:
    ExecutionPosition() {
        // Map event 3 called common event 4 on its line 7 (pc has moved on to 8); common event 4
        // called common event 5 on its line 0; common event 5 runs its line 2.
        Place(top, 3, -1, 8);
        top.children.emplace_back();
        EventInterpreter& middle = top.children[0];
        Place(middle, 3, 4, 1);
        middle.parent = &top;
        middle.children.emplace_back();
        EventInterpreter& inner = middle.children[0];
        Place(inner, 3, 5, 2);
        inner.parent = &middle;
    }
    ~ExecutionPosition() override { SystemLanguage = kLanguageJapanese; }

    testsupport::InterpreterWorld world;
    EventInterpreter top;
};

TEST_F(ExecutionPosition, NamesTheRunningCommandAndItsCallers) {
    EventInterpreter alone;
    Place(alone, 3, -1, 12);
    ShellState.CurrentInterpreter = &alone;
    EXPECT_EQ(ExecutionPositionText(), "処理地点:【マップEv 3 行 12 】");
    SystemLanguage = kLanguageEnglish;
    EXPECT_EQ(ExecutionPositionText(), "Position: [MapEv 3 Line 12] ");
    SystemLanguage = kLanguageJapanese;

    // The callee inherits its caller's map event; the caller shows the line of its call.
    EventInterpreter& middle = top.children[0];
    middle.children.clear();
    Place(middle, 3, 5, 2);
    ShellState.CurrentInterpreter = &middle;
    EXPECT_EQ(ExecutionPositionText(), "処理地点:【マップEv 3 コモンEv 5 行 2 】       <=[ Ev3  line7 ]");
}

TEST_F(ExecutionPosition, ANestedCallShowsTheWholeChain) {
    EventInterpreter& inner = top.children[0].children[0];
    ShellState.CurrentInterpreter = &inner;
    EXPECT_EQ(ExecutionPositionText(),
              "処理地点:【マップEv 3 コモンEv 5 行 2 】       <=[ Ev3 Common4 line0 <- Ev3  line7 ]");
    EXPECT_EQ(CallChainText(&inner, true), "Ev3 Common5 line2 <- \r\nEv3 Common4 line0 <- \r\nEv3  line7");
    EXPECT_EQ(CallChainText(&inner, false), "Ev3  line7 -> \r\nEv3 Common4 line0 -> \r\nEv3 Common5 line2");
    EXPECT_EQ(CallChainText(&top, false), CallChainText(&inner, false));
    EXPECT_EQ(CallChainText(nullptr, true), "");
    EventInterpreter neither;
    Place(neither, -1, -1, 5);
    EXPECT_EQ(CallChainText(&neither, true), " line5");
}

TEST_F(ExecutionPosition, WithoutAnInterpreterTheRunningPositionIsNamed) {
    ShellState.CurrentInterpreter = nullptr;
    RunningMapEventId = -1;
    RunningCommonEventId = 9;
    RunningLine = 4;
    EXPECT_EQ(ExecutionPositionText(), "処理地点:【コモンEv 9 行 4 】");
    // An interpreter that goes away is forgotten as the current one.
    {
        EventInterpreter gone;
        Place(gone, 1, -1, 0);
        ShellState.CurrentInterpreter = &gone;
    }
    EXPECT_EQ(ShellState.CurrentInterpreter, nullptr);
}

}  // namespace
