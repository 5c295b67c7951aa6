#include "interpreter/commands/debug.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdDebugText(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdClearDebugText(EventInterpreter&, const EventCommand&) {
    return true;
}
