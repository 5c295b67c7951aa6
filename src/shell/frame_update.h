// One game frame: the first map load, the reset pass after a load, the update of every part of
// the game in the order the game's data version asks for, the deferred save writes and the
// drawing in its layer order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/run_values.h"

// Data versions above this one run the player's input step and the panorama before the
// interpreters; older games run the interpreters first.
inline constexpr int kSplitPlayerUpdateVersion = 230;
// FrameNumber counts modulo this.
inline constexpr int kFrameNumberModulus = 10000000;


// When set, every step of the frame update appends its name here, in call order (tests).
extern std::vector<std::string>* FrameUpdateTrace;
