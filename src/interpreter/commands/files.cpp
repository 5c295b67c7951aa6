#include "interpreter/commands/files.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdFileOperation(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdRestart(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdSystemEx(EventInterpreter&, const EventCommand&) {
    return true;
}
