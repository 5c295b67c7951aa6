// The window images that the game's system database names (type 10): entry 0 the message wait
// cursor, entry 1 the choice window's frame, entry 2 the choice cursor; field 0 of an entry is the
// image file (relative to the data folder) and field 1 the number of animation patterns stacked
// down the image.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

inline constexpr int kWindowImageType = 10;
inline constexpr int kWaitCursorEntry = 0;
inline constexpr int kChoiceFrameEntry = 1;
inline constexpr int kChoiceCursorEntry = 2;

// The image file of an entry and its pattern count (at least 1), read through the database access:
// a type, entry or field the game's system database lacks is reported as any such read is, and
// gives what that read gives.
std::string WindowImageFile(int entry);
int WindowImagePatterns(int entry);

// Both windows place themselves from settings that events may set to any int: positions are
// computed in 64 bits and stored saturated.
inline int32_t SaturateWindowValue(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
