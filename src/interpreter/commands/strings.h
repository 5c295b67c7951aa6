// The string-operation command.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include <cstdint>

#include "interpreter/command_handler.h"

// 122: sets, joins, cuts, searches and converts string variables.
bool CmdStringOperation(EventInterpreter& self, const EventCommand& command);

// Bytes the replace and remove operations have written into their results since the program
// started: a measure for tests (a text is built once, never moved along at every match).
int64_t ReplacedTextBytesWritten();
