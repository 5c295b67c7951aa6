#include "interpreter/commands/map.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdMove(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdSetMoveRoute(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdAllowPlayerMove(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdDisallowPlayerMove(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdChangeChipSetting(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdChangeTileset(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdTileOverwrite(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdParty(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdScreenShake(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdScrollScreen(EventInterpreter&, const EventCommand&) {
    return true;
}
