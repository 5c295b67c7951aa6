// The commands that compute and store numbers.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 121: sets a variable from an arithmetic of two values.
bool CmdSetVariable(EventInterpreter& self, const EventCommand& command);
// 124: sets a variable from a value of the game (characters, pictures, positions...).
bool CmdSetVariableEx(EventInterpreter& self, const EventCommand& command);
