// The game's own random generator, used for the random numbers that events ask for and for
// random movement. It is separate from the C library's generator, whose sequence other parts of
// the system rely on. Its state is what an input replay records, so that a replay draws the same
// numbers as the game it recorded.
#pragma once

#include <cstdint>

// Modes of GameRandom.
constexpr int kRandomNext = 0;  // draw the next number
constexpr int kRandomRead = 1;  // read the state (any mode other than 0 and 2 reads)
constexpr int kRandomSet = 2;   // set the state to `value`

// Park-Miller: state = state x 16807 mod (2^31 - 1), drawn again while above 2,000,000,000.
// Returns the state after the operation. A state of 0 (a fixed point of the generator) is never
// kept: it is replaced by the system's millisecond count at once.
uint32_t GameRandom(int mode, uint32_t value = 0);
