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
#include "interpreter/event_interpreter.h"

using CommandHandler = bool (*)(EventInterpreter& self, const EventCommand& command);

// Int argument `index` of a command as stored (argument 0 is the code); 0 when the command has
// fewer arguments. Commands come from game files, so a handler never assumes a count.
inline int32_t IntArg(const EventCommand& command, size_t index) {
    return index < command.arguments.size() ? command.arguments[index] : 0;
}
// String argument `index`; empty when the command has fewer.
inline const std::string& StringArg(const EventCommand& command, size_t index) {
    static const std::string kNone;
    return index < command.strings.size() ? command.strings[index] : kNone;
}
