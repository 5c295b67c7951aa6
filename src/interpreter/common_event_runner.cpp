/*
 * Decides when a parallel common event runs and steps its interpreter. The event is looked up by
 * number at each use, so no record pointer outlives a change of the list. Refresh creates or drops
 * the interpreter; Run does nothing until Refresh has made one.
 */
#include "interpreter/common_event_runner.h"

#include "data/common_event.h"
#include "interpreter/variable_store.h"

namespace {

constexpr int kTriggerKindMask = 0x0F;

const CommonEventRecord* EventOf(int number) {
    if (number < 0 || static_cast<size_t>(number) >= CommonEventList.size()) return nullptr;
    return &CommonEventList[static_cast<size_t>(number)];
}

}  // namespace

CommonEventRunner::CommonEventRunner(int number) : commonEvent(number) {
    Refresh();
}

int CommonEventRunner::TriggerKind() const {
    const CommonEventRecord* event = EventOf(commonEvent);
    // The mask drops the high nibble: a trigger byte of 0x13 gives 3, parallel always.
    return event ? event->trigger & kTriggerKindMask : kTriggerCalledOnly;
}

bool CommonEventRunner::ConditionHolds() const {
    const CommonEventRecord* event = EventOf(commonEvent);
    return event && event->IsConditionMet([](int32_t number) { return GetNumberVariable(number); });
}

std::span<const EventCommand> CommonEventRunner::CommandList() const {
    const CommonEventRecord* event = EventOf(commonEvent);
    return event ? std::span<const EventCommand>(event->commands) : std::span<const EventCommand>();
}

void CommonEventRunner::Refresh() {
    const int kind = TriggerKind();
    if (kind == kTriggerParallelAlways || (kind == kTriggerParallelWhile && ConditionHolds())) {
        // Keeping the existing interpreter lets a refresh halfway through the list leave its
        // position and waits alone.
        if (!interpreters.empty()) return;
        EventInterpreter& interpreter = interpreters.emplace_back();
        interpreter.Reset(false);
        interpreter.isParallel = 1;
        return;
    }
    interpreters.clear();
}

void CommonEventRunner::Run() {
    if (interpreters.empty()) return;
    EventInterpreter& interpreter = interpreters.front();
    // An ended list starts over here on the next call, without testing the condition again; -1
    // means no map event.
    if (!interpreter.IsRunning()) interpreter.Start(CommandList(), -1, commonEvent);
    interpreter.Run();
}

void CommonEventRunner::ApplyTextInputColors() {
    for (EventInterpreter& interpreter : interpreters) interpreter.ApplyTextInputColors();
}
