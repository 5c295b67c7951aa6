#include "interpreter/commands/database.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdDatabase(EventInterpreter&, const EventCommand&) { return true; }
bool CmdDatabaseCsv(EventInterpreter&, const EventCommand&) { return true; }
bool CmdDatabaseInsertRemove(EventInterpreter&, const EventCommand&) { return true; }
