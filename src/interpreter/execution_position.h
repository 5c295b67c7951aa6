// The chain of calling interpreters, as error messages and the test-play tools show it, and the
// source of the current interpreter's position for the running-position texts of core.
#pragma once

#include <string>

#include "core/running_position.h"

struct EventInterpreter;

// Registers the current interpreter (ShellState.CurrentInterpreter) as the source of
// ExecutionPositionText; start-up calls it.
void RegisterInterpreterPositionSource();

// One entry per interpreter ("Ev3 Common5 line7"): innermost first, from `interpreter` up through
// its callers, joined by " <- " and a line break; otherwise from the outermost caller down
// through each first child, joined by " -> " and a line break. Empty for null.
std::string CallChainText(const EventInterpreter* interpreter, bool innermostFirst);
