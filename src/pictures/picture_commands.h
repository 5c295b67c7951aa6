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
// The property `property` of the picture numbered exactly `number`; for a number no picture has,
// 0 for property 9 (shown) and -1 for every other property.
int32_t GetPicturePropertyByNumber(int32_t number, int32_t property);



