// The command table: for each editor command code its handler and its kind. The dispatcher
// (EventInterpreter::ExecuteCommands) looks every command up here; a code the table does not name
// does nothing and the list goes on. How to add a command is said at the top of command_table.cpp.
#pragma once

#include <cstdint>
#include <span>

#include "interpreter/command_codes.h"
#include "interpreter/command_handler.h"

// Continuing: the dispatcher runs the next command at once (the handler's answer is ignored).
// Returning: the handler's answer goes back to the run loop (see command_handler.h).
enum class CommandKind : uint8_t { Continuing, Returning };

struct CommandEntry {
    CommandCode code;
    // Null for a command that does nothing (blank, comment, label).
    CommandHandler handler;
    CommandKind kind;
};

// The entry of a code; null for a code the table does not name.
const CommandEntry* FindCommand(int32_t code);
// Every entry, in the order of the table.
std::span<const CommandEntry> CommandTable();
