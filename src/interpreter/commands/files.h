// The commands that touch files and the program: file operations, restart and the system
// extensions.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 1000: copies, deletes and writes files, and takes screenshots.
bool CmdFileOperation(EventInterpreter& self, const EventCommand& command);
// 1001: restarts the program.
bool CmdRestart(EventInterpreter& self, const EventCommand& command);
// 10001: the system extensions (map settings and others).
bool CmdSystemEx(EventInterpreter& self, const EventCommand& command);
