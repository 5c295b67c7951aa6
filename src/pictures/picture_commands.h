// The entry points through which the event commands reach the pictures: each works on
// ActivePictures for the pictures numbered first..last and hands the per-picture work to the
// Picture operations.
#pragma once

#include <cstdint>
#include <string>

#include "pictures/picture_list.h"

// --- Show, move, erase and delays (picture_commands.cpp) ------------------------------------



// --- Effects and copies (picture_effect_commands.cpp) ---------------------------------------



// --- Property reads (picture_properties.cpp) -------------------------------------------------



