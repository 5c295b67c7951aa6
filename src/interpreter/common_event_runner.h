// The runner of one parallel common event: owns its interpreter while the event may run. The map
// keeps one runner per parallel common event and the frame update runs them after the main
// interpreter.
//
// Minimal for now: the runner holds its fields and runs nothing.
#pragma once

#include <vector>

#include "interpreter/event_interpreter.h"

struct CommonEventRunner {
    // Number of the common event in the common-event list.
    int commonEvent = 0;
    // Empty while the event must not run, otherwise exactly one interpreter.
    std::vector<EventInterpreter> interpreters;

    explicit CommonEventRunner(int number) : commonEvent(number) {}
    // Runs the event's interpreter once (once per frame).
    void Run();
    // Applies the colours of an open keyboard text entry of the event's interpreter.
    void ApplyTextInputColors();
};
