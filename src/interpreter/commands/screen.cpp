#include "interpreter/commands/screen.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdColorTone(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdTransitionSettings(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdTransitionPrepare(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdTransitionExecute(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdFreezeScreen(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdUnfreezeScreen(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdEffect(EventInterpreter&, const EventCommand&) {
    return true;
}
