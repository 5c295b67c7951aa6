// The entry points through which the event commands reach the pictures: each works on
// ActivePictures for the pictures numbered first..last and hands the per-picture work to the
// Picture operations.
#pragma once

#include <cstdint>
#include <string>

#include "pictures/picture_list.h"

// --- Show, move, erase and delays (picture_commands.cpp) ------------------------------------



// --- Effects and copies (picture_effect_commands.cpp) ---------------------------------------

// Kinds of ApplyPictureEffect beyond the picture effects: the pictures draw through the mask
// screen, or stop doing so.
inline constexpr int kEffectMaskUseOn = 1001;
inline constexpr int kEffectMaskUseOff = 1002;
// Every existing picture numbered first..last gets the effect `kind` (Picture::SetEffect) with
// the values a, b, c and the frames; kinds 15 and 16 copy picture `a` onto the range (16 moves
// it), kEffectMaskUseOn and kEffectMaskUseOff set the pictures' use of the mask screen.
void ApplyPictureEffect(int32_t first, int32_t last, int kind, int a, int b, int c, int frames);
// Copies picture `source` onto every number of first..last (a range given the other way round is
// taken in order), replacing the pictures there and creating the missing ones; with `move` the
// source leaves the list. Each copy gets its own private image with the source's filters and the
// running command as its provenance. Nothing happens for a missing source, nor for a copy of a
// picture onto itself alone; a range of more than 100,000 numbers is reported and refused.
void CopyPictureToRange(int32_t first, int32_t last, int32_t source, bool move);


// --- Property reads (picture_properties.cpp) -------------------------------------------------
// The property `property` of the picture numbered exactly `number`; for a number no picture has,
// 0 for property 9 (shown) and -1 for every other property.
int32_t GetPicturePropertyByNumber(int32_t number, int32_t property);



