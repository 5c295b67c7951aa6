#include "interpreter/commands/saves.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdSaveLoad(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdReadSaveData(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdWriteSaveData(EventInterpreter&, const EventCommand&) {
    return true;
}
