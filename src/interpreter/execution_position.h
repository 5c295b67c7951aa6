// The texts that name where the running event command is: its position with the chain of calling
// interpreters (appended to error messages), and the chain alone.
#pragma once

#include <string>

struct EventInterpreter;

// "処理地点:【" with the map event, the common event and the line of the command that the current
// interpreter runs, followed by the chain of its callers; without a current interpreter the
// running position alone.
std::string ExecutionPositionText();
// "-->[MapEv12/ｺﾓﾝ7/4行]": the running command's position as the debug log notes it behind a
// line; the map event and the common event appear only when one runs.
std::string DebugLogPositionTag();
// One entry per interpreter ("Ev3 Common5 line7"): innermost first, from `interpreter` up through
// its callers, joined by " <- " and a line break; otherwise from the outermost caller down
// through each first child, joined by " -> " and a line break. Empty for null.
std::string CallChainText(const EventInterpreter* interpreter, bool innermostFirst);
