// The message and choice commands with the two windows, frame by frame: a message holds its event
// until it closes, a message and the choice after it open together and branch, a choice whose
// lines are all empty branches at once, the ten choice texts, the close commands, a second
// message that waits for the first window, the clipboard copy, and the waiter that follows an
// interpreter when it moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/commands/messages.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_variables.h"
#include "interpreter/variable_store.h"
#include "pictures/screen_state.h"
#include "platform/clipboard.h"
#include "platform/input_keymap.h"
#include "platform/window.h"
#include "shell/game_ini.h"
#include "shell/shell_state.h"
#include "support/interpreter_world.h"
#include "support/records_writer.h"
#include "support/window_world.h"
#include "support/variable_numbers.h"

namespace {

using testsupport::Var;

using testsupport::Command;
using testsupport::WindowWorld;
namespace scan = platform::scan;

constexpr int32_t kMessage = 101;
constexpr int32_t kChoice = 102;
constexpr int32_t kCloseChoice = 104;
constexpr int32_t kCloseMessage = 105;
constexpr int32_t kSetVariable = 121;
constexpr int32_t kChoiceCase = 402;
constexpr int32_t kBranchEnd = 499;

// The choice command's option word: the line count, the cancel setting v (result v - 2) and the
// key options.
constexpr int32_t ChoiceOptions(int count, int cancel, int keys = 0) {
    return count | (cancel << 4) | (keys << 8);
}

EventCommand Set(int variable, int value, uint8_t indent = 0) {
    return Command(kSetVariable, {Var(variable), value, 0, 0}, {}, indent);
}
EventCommand Case(int branch) {
    return Command(kChoiceCase, {branch});
}

int V(int i) {
    return Variables.series[0][static_cast<size_t>(i)];
}

class MessageCommands : public ::testing::Test {
protected:
    // Frames without input until the message's text is complete.
    void UntilComplete() {
        for (int i = 0; i < 40 && ShellState.messageComplete == 0; ++i) w.Frame();
        ASSERT_EQ(ShellState.messageComplete, 1);
    }
    void Tap(int scanCode) {
        w.Frame(WindowWorld::Key(scanCode));
        w.Frame();
    }

    WindowWorld w;
};

TEST_F(MessageCommands, AMessageHoldsItsEventUntilItsWindowCloses) {
    CurrentScreenState.messagePrefix = "<";
    CurrentScreenState.messageSuffix = ">";
    CurrentScreenState.messageWait = 2;
    Variables.series[0][3] = 42;
    w.Start({Command(kMessage, {}, {"@7\nHi \\v[3]"}), Set(1, 10)});
    w.Frame();
    // Compiled with the prefix and the suffix; the leading "@" line went into system variable 0.
    EXPECT_EQ(ShellState.messageText, "<Hi 42>");
    EXPECT_EQ(ShellState.lastMessage, "<Hi 42>");
    EXPECT_EQ(ReadSystemNumber(Variables, 0), 7);
    EXPECT_EQ(ShellState.messageWaitSnapshot, 2);
    EXPECT_EQ(ShellState.messageWaiter, &w.interpreter);
    EXPECT_TRUE(w.interpreter.windowWait);
    EXPECT_EQ(w.message->openDelay, 2);
    UntilComplete();
    w.Frames(5);
    EXPECT_EQ(V(1), 0);
    w.Frame(WindowWorld::Key(scan::kEnter));
    EXPECT_FALSE(w.interpreter.windowWait);
    w.Frame();
    EXPECT_EQ(V(1), 10);
    EXPECT_FALSE(w.interpreter.IsRunning());

    // An empty text still opens the window, with one blank, and waits.
    w.Start({Command(kMessage, {}, {""})});
    w.Frame();
    EXPECT_EQ(ShellState.messageText, "<>");
    UntilComplete();
    Tap(scan::kZ);
    CurrentScreenState.messagePrefix.clear();
    CurrentScreenState.messageSuffix.clear();
    w.Start({Command(kMessage, {}, {""}), Set(1, 11)});
    w.Frame();
    EXPECT_EQ(ShellState.messageText, " ");
    EXPECT_EQ(ShellState.lastMessage, "");
    EXPECT_EQ(w.message->isOpen, 1);
    UntilComplete();
    EXPECT_EQ(V(1), 10);
    Tap(scan::kZ);
    EXPECT_EQ(V(1), 11);
}

TEST_F(MessageCommands, AMessageAndTheChoiceAfterItOpenTogetherAndBranch) {
    w.Start({
        Command(kMessage, {}, {"Where to?"}),
        Command(kChoice, {ChoiceOptions(2, 1)}, {"North", "South"}),
        Case(2),
        Set(1, 20, 1),
        Case(3),
        Set(1, 30, 1),
        Command(kBranchEnd),
        Set(2, 1),
    });
    w.Frame();
    // Both commands were taken in one step; the choice waits for the message's text.
    EXPECT_EQ(ShellState.messageWaiter, &w.interpreter);
    EXPECT_EQ(ShellState.choiceWaiter, &w.interpreter);
    EXPECT_EQ(ShellState.choiceIndent, 0);
    EXPECT_EQ(ShellState.choiceText, "North\nSouth\n");
    EXPECT_EQ(ShellState.choiceWithMessage, 1);
    EXPECT_EQ(ShellState.choiceCount, 2);
    EXPECT_EQ(ShellState.choiceCancelResult, -1);
    EXPECT_EQ(w.choice->isOpen, 0);
    UntilComplete();
    EXPECT_EQ(w.choice->isOpen, 0);
    w.Frame();
    // The choice opens the update after the message window found the text complete, waits the
    // message wait, then reacts; the message stays, without its cursor.
    EXPECT_EQ(w.choice->isOpen, 1);
    EXPECT_EQ(w.choice->startDelay, 1);
    w.Frame();
    Tap(scan::kDown);
    EXPECT_EQ(ShellState.lastChoice, 1);
    EXPECT_EQ(w.message->isOpen, 1);
    EXPECT_EQ(w.message->cursorShown, 0);
    w.Frame(WindowWorld::Key(scan::kZ));
    // Decided: the message closes in the same frame.
    EXPECT_EQ(w.choice->isOpen, 0);
    EXPECT_EQ(w.message->isOpen, 0);
    EXPECT_FALSE(w.interpreter.windowWait);
    w.Frame();
    EXPECT_EQ(V(1), 30);
    EXPECT_EQ(V(2), 1);
}

TEST_F(MessageCommands, AChoiceOfEmptyLinesBranchesToItsCancelSettingAtOnce) {
    // Standalone: the cancel setting (3, the second line) is the branch in the same frame.
    w.Start({Command(kChoice, {ChoiceOptions(2, 3)}, {"", ""}), Case(2), Set(1, 20, 1), Case(3), Set(1, 30, 1),
             Command(kBranchEnd), Set(2, 1)});
    w.Frame();
    EXPECT_EQ(V(1), 30);
    EXPECT_EQ(V(2), 1);
    EXPECT_TRUE(ShellState.choiceText.empty());
    EXPECT_EQ(w.choice->isOpen, 0);
    EXPECT_EQ(ShellState.windowOpen, 0);
    // A choice command without lines does the same.
    w.Start({Command(kChoice, {ChoiceOptions(0, 2)}), Case(2), Set(3, 1, 1), Command(kBranchEnd)});
    w.Frame();
    EXPECT_EQ(V(3), 1);

    // After a message: the branch is decided, and the event still waits for the message.
    w.Start({Command(kMessage, {}, {"Nothing to choose"}), Command(kChoice, {ChoiceOptions(2, 2)}, {"", ""}), Case(2),
             Set(4, 1, 1), Command(kBranchEnd)});
    w.Frame();
    EXPECT_EQ(ShellState.choiceWithMessage, 0);
    EXPECT_TRUE(w.interpreter.windowWait);
    UntilComplete();
    EXPECT_EQ(V(4), 0);
    Tap(scan::kZ);
    EXPECT_EQ(V(4), 1);
}

TEST_F(MessageCommands, TheLastChoiceKeepsTenOfItsLines) {
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i) lines.push_back("line" + std::to_string(i));
    w.Start({Command(kChoice, {ChoiceOptions(12, 1)}, lines)});
    w.Frame();
    EXPECT_EQ(ShellState.choiceTexts[9], "line9");
    EXPECT_EQ(ReadSystemString(40), "line0");
    EXPECT_EQ(ReadSystemString(49), "line9");
    EXPECT_EQ(ShellState.choiceText.substr(ShellState.choiceText.size() - 14), "line10\nline11\n");
}

TEST_F(MessageCommands, TheCloseCommandsEndTheOpenWindows) {
    EventInterpreter closer;
    std::vector<EventCommand> closeChoice = testsupport::CommandList({Command(kCloseChoice)});
    std::vector<EventCommand> closeMessage = testsupport::CommandList({Command(kCloseMessage)});
    // A forced close with key option bit 2 gives 102; without it the cursor line.
    for (const auto& [keys, delivered] : {std::pair{4, 102}, std::pair{0, 3}}) {
        w.Start({Command(kChoice, {ChoiceOptions(3, 1, keys)}, {"a", "b", "c"})});
        w.Frames(6);
        Tap(scan::kDown);
        closer.Start(closeChoice, -1, -1);
        w.world.RunFrame(closer);
        w.Frame();
        EXPECT_FALSE(w.interpreter.windowWait) << keys;
        EXPECT_EQ(w.interpreter.branchSlots[0], delivered) << keys;
    }
    // The message closes at the next update, before its text is complete.
    w.Start({Command(kMessage, {}, {"A long message that is still being written"}), Set(1, 5)});
    w.Frames(3);
    closer.Start(closeMessage, -1, -1);
    w.world.RunFrame(closer);
    w.Frame();
    EXPECT_EQ(w.message->isOpen, 0);
    w.Frame();
    EXPECT_EQ(V(1), 5);
}

TEST_F(MessageCommands, ASecondMessageWaitsUntilTheFirstWindowClosed) {
    w.Start({Command(kMessage, {}, {"First"})});
    w.Frame();
    EventInterpreter second;
    std::vector<EventCommand> list = testsupport::CommandList({Command(kMessage, {}, {"Second"}), Set(1, 1)});
    second.Start(list, -1, -1);
    w.world.RunFrame(second);
    EXPECT_EQ(second.pc, 0);
    EXPECT_FALSE(second.windowWait);
    UntilComplete();
    Tap(scan::kZ);
    w.world.RunFrame(second);
    EXPECT_EQ(ShellState.messageText, "Second");
    EXPECT_EQ(ShellState.messageWaiter, &second);
}

TEST_F(MessageCommands, CopiesTheMessageToTheClipboardWhenTheSettingsAllowIt) {
    ASSERT_TRUE(platform::OpenWindow(640, 480, 32));
    struct Case {
        int mainText, clipboard;
        const char* expected;
    };
    const Case cases[] = {{1, 1, "Hello there"}, {1, 0, "before"}, {0, 1, "before"}};
    for (const Case& c : cases) {
        MainText_to_ClipBoard = c.mainText;
        ClipBoard_Use = c.clipboard;
        platform::SetClipboardUtf8("before");
        w.Start({Command(kMessage, {}, {"Hello \\c[2]there"})});
        w.Frame();
        EXPECT_EQ(platform::GetClipboardUtf8(), c.expected) << c.mainText << " " << c.clipboard;
        w.message->Close();
    }
    platform::CloseWindow();
}

TEST_F(MessageCommands, TheWindowReleasesAnInterpreterThatMovedWhileItWaited) {
    std::vector<EventCommand> list = testsupport::CommandList({Command(kMessage, {}, {"Moving"}), Set(1, 1)});
    std::vector<EventInterpreter> interpreters(1);
    interpreters[0].Start(list, -1, -1);
    w.world.RunFrame(interpreters[0]);
    // The vector grows: the waiting interpreter now lives elsewhere.
    interpreters.reserve(64);
    EXPECT_EQ(ShellState.messageWaiter, &interpreters[0]);
    UntilComplete();
    Tap(scan::kZ);
    EXPECT_FALSE(interpreters[0].windowWait);
    w.world.RunFrame(interpreters[0]);
    EXPECT_EQ(V(1), 1);
}

}  // namespace
