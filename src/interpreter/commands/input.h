// The input commands: reading keys, simulating them and switching them on and off.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 123: reads the keys (or waits for one).
bool CmdKeyInput(EventInterpreter& self, const EventCommand& command);
// 125: simulates key presses for one frame.
bool CmdAutoInput(EventInterpreter& self, const EventCommand& command);
// 126: switches keys on and off.
bool CmdInputControl(EventInterpreter& self, const EventCommand& command);
// The key-input command's wait, once per frame while the interpreter waits for a key.
void EvaluateKeyInput(EventInterpreter& self);
