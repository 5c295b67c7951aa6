// The common-event list compiler: after the common events are loaded it rewrites their command
// lists in place so that the dispatcher runs frequent commands without a handler (comment runs
// skipped in one step, loop ends, breaks and continues jumping directly, single comparisons and
// simple arithmetic on operand slots, cases and label jumps carrying their targets, database
// cells addressed directly). VariableStore::CompileCommonEventLists compiles every list; map-event
// lists are never compiled.
//
// What compiled commands keep: operand slots that stay where they are until the next compile (the
// normal and spare variables and the common events' self variables of the store, which only a
// fresh store or a load replaces, and each such replacement is followed by a compile), slots of
// literal values in a pool that lives as long as the program (so copies of a compiled list run
// as the list does), and the three database globals themselves. Nothing points into a database's
// cells or definitions: the compiled database forms find their cell when they run, and an
// operand that is a database cell leaves its command in the editor form.
#pragma once

#include <cstdint>
#include <vector>

#include "data/event_command.h"

struct VariableStore;

// The editor code that a compiled code stands for; an editor code stands for itself.
int32_t EditorCodeOf(int32_t code);
// Compiles one common event's list in place; `commonEvent` is the event that "this common event"
// names in it. A list compiled before is first taken back to its editor form, so that compiling
// it again gives the same list.
void CompileCommandList(std::vector<EventCommand>& list, int commonEvent, VariableStore& store);
// The slot of a literal operand: an int holding `value` that never moves and that no compiled
// form writes.
int32_t* LiteralSlot(int32_t value);

// The commands that the compiler has looked at so far to find the cases and ends of numeric
// conditions' branches: a measure of the compile's work, for tests.
uint64_t CompilerBranchCommandsVisited();

// Call after the shape of a database changed while the game runs (entries inserted or removed,
// a type's fields changed, a database replaced): the lists are compiled again, before the events
// of the next frame run, so that the compiled database forms decide again on the new shape.
// Compiled lists stay safe to run in the meantime.
void CommonEventListsShapeChanged();
// Compiles the lists again when a change asked for it (once per frame, before the interpreters).
void CompileChangedCommonEventLists();
