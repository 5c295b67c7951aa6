// The string-operation command.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 122: sets, joins, cuts, searches and converts string variables.
bool CmdStringOperation(EventInterpreter& self, const EventCommand& command);
