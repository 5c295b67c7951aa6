// The runner of one parallel common event: owns the event's interpreter while the event may run.
// The map keeps one runner per parallel common event (trigger kind 2, parallel while its
// condition holds, or 3, parallel always), refreshes them whenever it refreshes itself, and the
// frame update runs them after the main interpreter. Autorun common events (kind 1) have no
// runner: the main interpreter starts them when it is idle.
#pragma once

#include <span>
#include <vector>

#include "data/event_command.h"
#include "interpreter/event_interpreter.h"

// Trigger kinds of a common event (the low nibble of its trigger byte).
inline constexpr int kTriggerCalledOnly = 0;
inline constexpr int kTriggerAutorun = 1;
inline constexpr int kTriggerParallelWhile = 2;
inline constexpr int kTriggerParallelAlways = 3;

struct CommonEventRunner {
    // Number of the common event in the common-event list.
    int commonEvent = 0;
    // Empty while the event must not run, otherwise exactly one interpreter.
    std::vector<EventInterpreter> interpreters;

    // A runner with an interpreter when the event may run now.
    explicit CommonEventRunner(int number);
    // The low nibble of the event's trigger byte (0 for a number the list lacks).
    int TriggerKind() const;
    // Whether the event's start condition holds now.
    bool ConditionHolds() const;
    // The event's own command list in the common-event list (empty for a number the list lacks).
    std::span<const EventCommand> CommandList() const;
    // Gives the event an idle interpreter when it may run and has none; drops a running one at
    // once when it may not.
    void Refresh();
    // Once per frame: an idle interpreter starts the event's list from its first command, then
    // it runs.
    void Run();
    // Applies the colours of an open keyboard text entry of the event's interpreter.
    void ApplyTextInputColors();
};
