// Reading a command's arguments where the list may hold fewer than the command's form asks for:
// a missing int argument reads 0 and a missing string argument reads empty, as a fresh command's
// would. Commands come from game files, so a handler never assumes a count. Argument 0 is the
// command's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/event_command.h"

// How many int arguments the command holds, argument 0 (the code) included: a command with more
// than five int arguments holds argument 5, one with at least four holds argument 3. Every rule on
// a command's size counts through this, never the arguments after the code alone.
inline size_t IntArgumentCount(const EventCommand& command) {
    return command.arguments.size();
}

// How many string arguments the command holds (string 0 is the first).
inline size_t StringArgumentCount(const EventCommand& command) {
    return command.strings.size();
}

inline int32_t IntArg(const EventCommand& command, size_t index) {
    return index < command.arguments.size() ? command.arguments[index] : 0;
}

inline const std::string& StringArg(const EventCommand& command, size_t index) {
    static const std::string kNone;
    return index < command.strings.size() ? command.strings[index] : kNone;
}
