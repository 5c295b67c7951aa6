// Integer helpers of the map scene. Positions, counts and amplitudes come from saves, commands and
// variables and may hold any 32-bit value; the map computes with them in 64 bits and brings the
// results back to 32 bits without wrapping around.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// `value` limited to the range of int32_t.
inline int32_t SaturateInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The remainder of `a` by a positive `b`, in 0..b-1 whatever the sign of `a` (the wrap of
// positions into a looping map or image).
inline int64_t FloorMod(int64_t a, int64_t b) {
    const int64_t m = a % b;
    return m < 0 ? m + b : m;
}
