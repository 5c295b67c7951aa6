#include "interpreter/commands/messages.h"

#include <utility>

#include "data/text_encoding.h"
#include "interpreter/command_codes.h"
#include "interpreter/escape_sources.h"
#include "pictures/screen_state.h"
#include "shell/game_ini.h"
#include "shell/shell_state.h"
#include "text/compiled_text.h"
#include "text/escape_compiler.h"
#include "text/message_window.h"

namespace {

// The choice command's int argument 1: the number of lines, the cancel setting v (the cancel
// result is v - 2: 1 cannot cancel, 2 cancels to the first line) and the key options.
constexpr int kChoiceOptionArgument = 1;
constexpr int32_t kLineCountMask = 0xF;
constexpr int kCancelShift = 4;
constexpr int kKeyOptionShift = 8;
constexpr int32_t kNibble = 0xF;
// The delivered value is the result + 2, so that line 0 is branch 2.
constexpr int kBranchOffset = 2;

// A text compiled for the interpreter's event: full compilation; the message form puts the
// message prefix and suffix around it and takes a leading "@" line as system variable 0.
std::string CompileText(const EventInterpreter& self, const std::string& text, bool messageForm) {
    const ScreenState& screen = CurrentScreenState;
    return CompileMessageText(self.mapEventId, self.commonEventId, self.mapId, false, messageForm,
                              messageForm ? &screen.messagePrefix : nullptr,
                              messageForm ? &screen.messageSuffix : nullptr, messageForm, text, GameEscapeSources());
}

// A window still holds a text: a new message or choice waits until it closed.
bool WindowsBusy() {
    return !ShellState.messageText.empty() || !ShellState.choiceText.empty();
}

}  // namespace

void OpenMessageWindow(EventInterpreter& self, std::string text) {
    self.windowWait = true;
    ShellState.SetMessageWaiter(1, &self);
    ShellState.messageText = std::move(text);
}

bool SetUpChoice(EventInterpreter& self, const EventCommand& choice) {
    const int32_t options = IntArg(choice, kChoiceOptionArgument);
    ShellState.choiceCount = options & kLineCountMask;
    ShellState.choiceCloseRequest = 0;
    ShellState.choiceTexts.fill(std::string());
    std::string lines;
    bool allEmpty = true;
    for (size_t i = 0; i < choice.strings.size(); ++i) {
        std::string line = CompileText(self, choice.strings[i], false);
        allEmpty &= line.empty();
        lines += line;
        lines += '\n';
        // The system strings of the last choice hold ten lines; a command may carry more.
        if (i < ShellState.choiceTexts.size()) ShellState.choiceTexts[i] = std::move(line);
    }
    self.windowWait = true;
    ShellState.choiceCancelResult = ((options >> kCancelShift) & kNibble) - kBranchOffset;
    ShellState.choiceKeyOptions = (options >> kKeyOptionShift) & kNibble;
    ShellState.SetChoiceWaiter(choice.indent, &self);
    if (allEmpty) {
        // Nothing to choose from: the cancel setting is the branch, at once.
        ShellState.choiceCloseRequest = 1;
        ShellState.messageCloseRequest = 0;
        ShellState.choiceText.clear();
        ShellState.DeliverChoice(ShellState.choiceCancelResult + kBranchOffset);
        return false;
    }
    ShellState.choiceText = std::move(lines);
    return true;
}

bool CmdMessage(EventInterpreter& self, const EventCommand& command) {
    if (WindowsBusy()) return false;
    const std::string text = CompileText(self, StringArg(command, 0), true);
    OpenMessageWindow(self, text.empty() ? " " : text);
    ShellState.lastMessage = text;
    ShellState.messageWaitSnapshot = CurrentScreenState.messageWait;
    if (MainText_to_ClipBoard >= 1 && ClipBoard_Use >= 1) SetClipboardText(CompiledTextToPlain(text));
    ShellState.messageCloseRequest = 0;
    const size_t next = static_cast<size_t>(self.pc) + 1;
    if (self.pc >= 0 && next < self.commands.size() &&
        self.commands[next].Code() == static_cast<int32_t>(CommandCode::Choice)) {
        ++self.pc;
        ShellState.choiceWithMessage = 1;
        ShellState.choiceWithMessageDone = 0;
        if (!SetUpChoice(self, self.commands[next])) {
            ShellState.choiceWithMessage = 0;
            // The choice was decided at once and let the interpreter go; the message it came with
            // still holds it until the message closes.
            self.windowWait = true;
        }
    }
    if (MessageWindowPtr != nullptr) MessageWindowPtr->renderer.SetSourcePosition();
    return true;
}

bool CmdChoice(EventInterpreter& self, const EventCommand& command) {
    if (WindowsBusy()) return false;
    ShellState.choiceWithMessage = 0;
    SetUpChoice(self, command);
    return true;
}

bool CmdCloseChoice(EventInterpreter&, const EventCommand&) {
    ShellState.choiceCloseRequest = 1;
    return true;
}

bool CmdCloseMessage(EventInterpreter&, const EventCommand&) {
    ShellState.messageCloseRequest = 1;
    return true;
}
