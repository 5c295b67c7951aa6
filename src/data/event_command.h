// Event commands: the editor's event logic as map-event pages and common events hold it. Each
// command is a code with int and string arguments and, for a move-route command, the route it
// carries. Commands exist only in data files; save data never holds one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/argument_list.h"
#include "data/move_route.h"

// The code of the command that ends every command list read from a file.
constexpr int32_t kTerminatorCommandCode = -1;
// The smallest stored command: argument count, one argument, indent, string count, route flag.
constexpr int64_t kMinEventCommandBytes = 8;

struct EventCommand {
    // Argument 0 is the command code; the others are its int arguments.
    ArgumentList arguments{0};
    // Nesting level of the command in the editor's list.
    uint8_t indent = 0;
    std::vector<std::string> strings;
    // Empty, or the one route a move-route command carries.
    std::vector<MoveRoute> routes;
    // Jump indices and pre-resolved values that the common-event compiler adds; empty after reading.
    std::vector<int32_t> compiledData;
    // Operand slots that the common-event compiler adds; empty after reading.
    std::vector<int32_t*> operandPointers;

    // The command code (argument 0).
    int32_t Code() const { return arguments.empty() ? 0 : arguments[0]; }
};

// Reads one command from DataFileCursor, charging what it holds beyond the record itself (its
// arguments, strings and route) to the file's budget. False (with the cursor's `overrun` set)
// when the file is damaged: an argument count below 1, a negative string count or route flag, a
// count the remaining bytes cannot hold, a read past the end, or the budget spent.
bool ReadEventCommand(EventCommand& command);
// Reads `count` commands into `list` (replacing what it held) and ends it with its terminator,
// charging the records to the file's budget first. False when the file is damaged.
bool ReadEventCommandList(std::vector<EventCommand>& list, int32_t count);
// Gives a command list its terminator: the last command's code becomes -1, and an empty list
// gets one terminating command, so that every list read from a file ends the same way.
void TerminateCommandList(std::vector<EventCommand>& list);

// The comparisons of page conditions and common-event run conditions, by the high nibble of their
// condition byte; any other nibble never holds.
enum class ConditionComparison : uint8_t {
    Greater = 0,
    GreaterOrEqual = 1,
    Equal = 2,
    LessOrEqual = 3,
    Less = 4,
    NotEqual = 5,
    AllBitsSet = 6,
};
// Whether `a` compares with `b` as `comparison` (a ConditionComparison value) says; AllBitsSet
// holds when (a AND b) equals `bitsTarget`.
bool ComparisonHolds(int comparison, int32_t a, int32_t b, int32_t bitsTarget);

// Reads a number through the variable-number scheme (the variable store's GetNumberVariable).
// Conditions take it as an argument so that game data never depends on the live variable store.
using NumberVariableReader = std::function<int32_t(int32_t)>;
