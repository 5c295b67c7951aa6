// The command table: for each editor command code its handler and its kind. The dispatcher
// (EventInterpreter::ExecuteCommands) looks every command up here; a code the table does not name
// does nothing and the list goes on. How to add a command is said at the top of command_table.cpp.
#pragma once

#include <array>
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

namespace command_table_detail {
// Codes -1 .. kDirectCodes - 2 are found through an index built at compile time; the few codes
// above are searched.
inline constexpr int32_t kDirectCodes = 1100;
// The entry of code slot - 1; null for a code the table does not name.
extern const std::array<const CommandEntry*, kDirectCodes> kDirectEntries;
const CommandEntry* SearchCommand(int32_t code);
}  // namespace command_table_detail

// The entry of a code; null for a code the table does not name. Inline: the dispatcher looks up
// every command it runs.
inline const CommandEntry* FindCommand(int32_t code) {
    using namespace command_table_detail;
    const uint32_t slot = static_cast<uint32_t>(code) + 1u;
    return slot < static_cast<uint32_t>(kDirectCodes) ? kDirectEntries[slot] : SearchCommand(code);
}
// Every entry, in the order of the table.
std::span<const CommandEntry> CommandTable();
