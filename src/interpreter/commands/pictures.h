// The picture command.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 150: shows, moves, erases and changes pictures.
bool CmdPicture(EventInterpreter& self, const EventCommand& command);
