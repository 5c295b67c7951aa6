#include "interpreter/commands/input.h"

// Handlers whose commands are not built yet answer true: the list goes on past them.

bool CmdKeyInput(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdAutoInput(EventInterpreter&, const EventCommand&) {
    return true;
}
bool CmdInputControl(EventInterpreter&, const EventCommand&) {
    return true;
}

// The key-input command is not built yet: nothing sets its wait.
void EvaluateKeyInput(EventInterpreter&) {}
