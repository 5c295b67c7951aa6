#include "interpreter/commands/flow.h"

bool CmdEnd(EventInterpreter& self, const EventCommand&) {
    self.EndEvent();
    return true;
}

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdConditionNumber(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdConditionString(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdLoopStart(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdLoopBreak(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdEndEvent(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdEraseEvent(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdReturnToTitle(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdEndGame(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdLoopContinue(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdLoopCount(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdWait(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdWaitForMoveRoutes(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdCallCommonEvent(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdReserveEvent(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdJumpToLabel(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdCallCommonEventByName(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdBranchCase(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdChoiceCase(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdLoopEnd(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdBranchEnd(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdStopAllEvents(EventInterpreter&, const EventCommand&) {
    return true;
}
