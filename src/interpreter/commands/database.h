// The commands that read and change database cells.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include "interpreter/command_handler.h"

// 250: reads or changes a database cell.
bool CmdDatabase(EventInterpreter& self, const EventCommand& command);
// 251: exports or imports a database type as CSV.
bool CmdDatabaseCsv(EventInterpreter& self, const EventCommand& command);
// 252: inserts or removes entries of the variable database.
bool CmdDatabaseInsertRemove(EventInterpreter& self, const EventCommand& command);
