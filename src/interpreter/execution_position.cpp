/*
 * Names the place an event interpreter has reached, as display text or as a position record. The
 * chain is walked up through parent pointers and down through first children, each interpreter
 * adding one entry. The registered position source starts from the interpreter that ShellState
 * holds as current and adds the chain of its callers.
 */
#include "interpreter/execution_position.h"

#include "data/text_encoding.h"
#include "interpreter/event_interpreter.h"
#include "platform/crt.h"
#include "state/shell_state.h"

namespace {

// The line an interpreter shows: a caller waiting for its child shows the call command.
int ChainLine(const EventInterpreter& interpreter) {
    return interpreter.children.empty() ? interpreter.pc : interpreter.pc - 1;
}

std::string ChainEntry(const EventInterpreter& interpreter) {
    const bool mapEvent = interpreter.mapEventId != -1;
    const bool commonEvent = interpreter.commonEventId != -1;
    return platform::FormatText("%s%s%s%s%s line%d", mapEvent ? "Ev" : "",
                                mapEvent ? IntToText(interpreter.mapEventId) : "", mapEvent ? " " : "",
                                commonEvent ? "Common" : "", commonEvent ? IntToText(interpreter.commonEventId) : "",
                                ChainLine(interpreter));
}

}  // namespace

namespace {

bool CurrentInterpreterPosition(InterpreterPosition& position) {
    const EventInterpreter* current = ShellState.CurrentInterpreter;
    // With no current interpreter the result is false and position stays untouched.
    if (current == nullptr) return false;
    position.mapEventId = current->mapEventId;
    position.commonEventId = current->commonEventId;
    position.line = current->pc;
    position.callers.clear();
    // The chain starts at the parent because the record already holds the current interpreter.
    // Removing the line breaks keeps the callers on one line, as in "Ev3 Common5 line7 <- Common2
    // line4".
    if (current->parent != nullptr) position.callers = ReplaceAll(CallChainText(current->parent, true), "\r\n", "");
    return true;
}

}  // namespace

void RegisterInterpreterPositionSource() { SetInterpreterPositionSource(CurrentInterpreterPosition); }

std::string CallChainText(const EventInterpreter* interpreter, bool innermostFirst) {
    if (interpreter == nullptr) return {};
    std::string text;
    if (innermostFirst) {
        for (const EventInterpreter* at = interpreter; at != nullptr; at = at->parent) {
            if (at != interpreter) text += " <- \r\n";
            text += ChainEntry(*at);
        }
        return text;
    }
    const EventInterpreter* outermost = interpreter;
    while (outermost->parent != nullptr) outermost = outermost->parent;
    // The walk goes down to the innermost child, so it can end below `interpreter`, which served
    // to find the outermost caller.
    for (const EventInterpreter* at = outermost;; at = &at->children.front()) {
        if (at != outermost) text += " -> \r\n";
        text += ChainEntry(*at);
        if (at->children.empty()) break;
    }
    return text;
}
