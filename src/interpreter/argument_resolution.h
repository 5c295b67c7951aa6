// How the interpreter turns command arguments into values: variable numbers relative to the
// running event are rebased to absolute ones, the map whose self variables are meant is chosen,
// and writes to watched variables are logged for the author (EventInterpreter::ResolveNumberArg
// and its siblings, argument_resolution.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "services/debug_log_window.h"

struct EventInterpreter;

// Variable numbers whose writes are logged in the debug log while its window is open (filled by
// the debug-text command's "ValWatch:" directive).
extern std::vector<int32_t> WatchedVariables;

// Whether a store to the (absolute) number is logged now: the debug log window is open and the
// number is watched. Inline: every store asks, and the window is nearly always closed.
inline bool IsWatchedStore(int32_t number) {
    if (DebugWindowOpen == 0) return false;
    for (int32_t watched : WatchedVariables)
        if (watched == number) return true;
    return false;
}

// The rebasing of the three relative bands for an interpreter running map event `mapEvent` and
// common event `commonEvent`: this event's self variables, this common event's self variables and
// this character's properties. `thisEventBand` false leaves this event's self variables as they
// are (string arguments never address them). Every other number is returned unchanged.
int32_t RebaseVariableNumber(int32_t number, int mapEvent, int commonEvent, bool thisEventBand = true);

// A number of this event's self-variable band needs a map event: without one the interpreter
// reports it and the answer is true (the caller then leaves the variable alone).
bool ThisEventStoreRefused(const EventInterpreter& interpreter, int32_t number);
