// The commands that compute and store numbers.
//
// Handlers of the command table (command_table.cpp): each reads its command and answers as the
// dispatcher expects of its kind.
#pragma once

#include <cstdint>

#include "interpreter/command_handler.h"

// The range a computed variable value is kept in, and the range of the six-digit clamp.
inline constexpr int32_t kVariableRangeMax = 2000000000;
inline constexpr int32_t kVariableRangeMin = -2000000000;
inline constexpr int32_t kSixDigitMax = 999999;
inline constexpr int32_t kSixDigitMin = -999999;

// A 64-bit intermediate limited to -2,000,000,000..2,000,000,000.
int32_t ClampToVariableRange(int64_t value);
// With `clamp`, the value limited to -999,999..999,999; without it, the value unchanged.
int32_t ClampToSixDigits(bool clamp, int32_t value);

// target (op)= value for the assignment codes 0 to 7 (=, +=, -=, ×=, ÷=, remainder=, at least, at
// most) in plain 32-bit arithmetic that wraps around: ÷= 0 leaves the target as it is and
// remainder= 0 makes it 0 (both as if the divisor were 1). False, leaving the target alone, for
// every other code.
bool AssignWrapping(int assignment, int32_t& target, int32_t value);

// target (op)= value for the assignment codes 0 to 8 (=, +=, -=, ×=, ÷=, remainder=, at least, at
// most, absolute value) as the set-variable command computes them: in 64 bits, sums, differences
// and products clamped to the variable range, a zero divisor counting as 1. Other codes give the
// target unchanged.
int32_t AssignClamped(int assignment, int32_t current, int32_t value);

// Set in a test-play run until the extended set-variable command has reported a position outside
// the map: the report is shown once per run.
extern bool OutsidePositionNoticePending;

// 121: sets a variable from an arithmetic of two values.
bool CmdSetVariable(EventInterpreter& self, const EventCommand& command);
// 124: sets a variable from a value of the game (characters, pictures, positions...).
bool CmdSetVariableEx(EventInterpreter& self, const EventCommand& command);
