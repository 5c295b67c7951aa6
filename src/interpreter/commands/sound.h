// The sound commands.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 140: plays and stops music and sound.
bool CmdSound(EventInterpreter& self, const EventCommand& command);
// 141: speaks a text with a synthetic voice.
bool CmdSyntheticVoice(EventInterpreter& self, const EventCommand& command);
