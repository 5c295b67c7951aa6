// The message and choice commands.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 101: shows a message and waits until its window closes.
bool CmdMessage(EventInterpreter& self, const EventCommand& command);
// 102: shows a choice and waits for the chosen line.
bool CmdChoice(EventInterpreter& self, const EventCommand& command);
// 104: asks the choice window to close.
bool CmdCloseChoice(EventInterpreter& self, const EventCommand& command);
// 105: asks the message window to close.
bool CmdCloseMessage(EventInterpreter& self, const EventCommand& command);
