// The download command.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 260: fetches a URL into a file or a string variable, or opens it.
bool CmdDownload(EventInterpreter& self, const EventCommand& command);
