#include "interpreter/common_event_runner.h"

void CommonEventRunner::Run() {
    for (EventInterpreter& interpreter : interpreters) interpreter.Run();
}

void CommonEventRunner::ApplyTextInputColors() {
    for (EventInterpreter& interpreter : interpreters) interpreter.ApplyTextInputColors();
}
