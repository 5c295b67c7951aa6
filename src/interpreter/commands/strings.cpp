#include "interpreter/commands/strings.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdStringOperation(EventInterpreter&, const EventCommand&) { return true; }
