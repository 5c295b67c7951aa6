// The message and choice commands: they compile the command's text, leave it in the shell state
// for the message and choice windows, and make the interpreter wait until the window releases it
// (a choice also delivers its line + 2 into the branch slot of its indent). A message directly
// followed by a choice opens both at once.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include <string>

#include "interpreter/command_handler.h"

// 101: shows a message and waits until its window closes.
bool CmdMessage(EventInterpreter& self, const EventCommand& command);
// 102: shows a choice and waits for the chosen line.
bool CmdChoice(EventInterpreter& self, const EventCommand& command);
// 104: asks the choice window to close.
bool CmdCloseChoice(EventInterpreter& self, const EventCommand& command);
// 105: asks the message window to close.
bool CmdCloseMessage(EventInterpreter& self, const EventCommand& command);

// Hands a compiled text to the message window and makes `self` wait for it.
void OpenMessageWindow(EventInterpreter& self, std::string text);
// Hands the lines of a choice command to the choice window and makes `self` wait for the choice.
// False when every line compiled empty: the cancel setting has been delivered at once and no
// window opens.
bool SetUpChoice(EventInterpreter& self, const EventCommand& choice);
