#include "interpreter/event_interpreter.h"

int RunningMapEventId = -1;
int RunningCommonEventId = -1;
int RunningLine = 0;

void EventInterpreter::Reset(bool main) {
    *this = EventInterpreter();
    isMain = main;
}

void EventInterpreter::Run() {}

void EventInterpreter::ApplyTextInputColors() {}
