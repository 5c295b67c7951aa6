// The commands of the screen's colour and transitions.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 151: changes the screen tone or flashes the screen.
bool CmdColorTone(EventInterpreter& self, const EventCommand& command);
// 160: chooses the screen transition.
bool CmdTransitionSettings(EventInterpreter& self, const EventCommand& command);
// 161: captures the screen for a transition.
bool CmdTransitionPrepare(EventInterpreter& self, const EventCommand& command);
// 162: runs the prepared transition.
bool CmdTransitionExecute(EventInterpreter& self, const EventCommand& command);
// 177: freezes the screen image.
bool CmdFreezeScreen(EventInterpreter& self, const EventCommand& command);
// 178: shows the running screen again.
bool CmdUnfreezeScreen(EventInterpreter& self, const EventCommand& command);
// 290: picture effects, the mask screen and the screen filters.
bool CmdEffect(EventInterpreter& self, const EventCommand& command);
