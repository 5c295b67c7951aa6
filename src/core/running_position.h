// Where the running event command is, for error messages and the debug log: the ids and the line
// that the interpreters note as they run, and the position texts built from them. While an
// interpreter runs, the source that the interpreter registers at start gives its own position
// and the chain of its callers instead.
#pragma once

#include <string>

// The position of the command being executed, for error messages (-1: none).
extern int RunningMapEventId;
extern int RunningCommonEventId;
extern int RunningLine;

// The current interpreter's position; callers is the chain of its calling interpreters as one
// line, empty when it has none.
struct InterpreterPosition {
    int mapEventId = -1;
    int commonEventId = -1;
    int line = 0;
    std::string callers;
};
// Fills `position` and answers true when an interpreter is current.
using InterpreterPositionSource = bool (*)(InterpreterPosition& position);
// Registers the source (nullptr: none, the running position alone is used).
void SetInterpreterPositionSource(InterpreterPositionSource source);

// "処理地点:【" with the map event, the common event and the line of the command that the current
// interpreter runs, followed by the chain of its callers; without a current interpreter the
// running position alone.
std::string ExecutionPositionText();
// "-->[MapEv12/ｺﾓﾝ7/4行]": the running command's position as the debug log notes it behind a
// line; the map event and the common event appear only when one runs.
std::string DebugLogPositionTag();
