// The debug-text commands of test play.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 106: writes a text to the debug log (and the watch directives).
bool CmdDebugText(EventInterpreter& self, const EventCommand& command);
// 107: empties the debug log.
bool CmdClearDebugText(EventInterpreter& self, const EventCommand& command);
