#include "interpreter/commands/variables.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdSetVariable(EventInterpreter&, const EventCommand&) { return true; }
bool CmdSetVariableEx(EventInterpreter&, const EventCommand&) { return true; }
