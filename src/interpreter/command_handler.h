// The shape of an event command's handler. A handler reads its command (the one at the
// interpreter's pc, also in `self.currentCommand`) and answers a bool:
// - a continuing command's answer is ignored: the dispatcher runs the next command at once;
// - a returning command's answer goes to the run loop: false runs the same command again in the
//   next frame, true goes on with the next command once the waits have been checked (a handler
//   that sets a wait answers true and the run loop holds at the wait).
// A handler moves pc to jump: the dispatcher runs the command at pc + 1 next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/event_command.h"
#include "interpreter/command_arguments.h"
#include "interpreter/event_interpreter.h"

using CommandHandler = bool (*)(EventInterpreter& self, const EventCommand& command);

