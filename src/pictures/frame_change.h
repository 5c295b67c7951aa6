// The arithmetic of frame-based changes, shared by the screen effects and the pictures: a value
// runs from its start to its target while a count of frames runs down, and shows
// target + (start - target) x left / total on the way.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// The value kept within the int32 range.
inline int32_t SaturateToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A double truncated toward zero into the int32 range (NaN gives 0). Positions and zooms are
// doubles that relative moves can carry past the int32 range.
inline int32_t TruncateToInt32(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// The value a change shows with `left` of `total` frames to go: target + (start - target) x left
// / total, truncated toward zero (a total below 1 counts as 1). Values come unclamped from events,
// so the difference and the product are formed in 64 bits.
inline int32_t Interpolate(int32_t target, int32_t start, int32_t left, int32_t total) {
    return SaturateToInt32(target + (static_cast<int64_t>(start) - target) * left / std::max(total, 1));
}
