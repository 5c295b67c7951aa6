#include "interpreter/commands/messages.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdMessage(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdChoice(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdCloseChoice(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdCloseMessage(EventInterpreter&, const EventCommand&) {
    return true;
}
