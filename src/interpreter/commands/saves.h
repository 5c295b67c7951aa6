// The save and load commands.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 220: saves or loads the game.
bool CmdSaveLoad(EventInterpreter& self, const EventCommand& command);
// 221: reads a value from a save file.
bool CmdReadSaveData(EventInterpreter& self, const EventCommand& command);
// 222: writes a value into a save file.
bool CmdWriteSaveData(EventInterpreter& self, const EventCommand& command);
