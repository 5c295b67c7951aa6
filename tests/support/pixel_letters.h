// One-letter colours for the pixel tables of graphics tests, so that a table of rows reads like
// the picture it describes: opaque red, green, blue, yellow, cyan and magenta (A to F), black
// (K), white (W) and the transparent pixel (T), in ARGB.
#pragma once

#include <cstdint>

namespace testsupport::pixel_letters {

inline constexpr uint32_t A = 0xFFFF0000u, B = 0xFF00FF00u, C = 0xFF0000FFu, D = 0xFFFFFF00u, E = 0xFF00FFFFu,
                          F = 0xFFFF00FFu, K = 0xFF000000u, W = 0xFFFFFFFFu, T = 0x00000000u;

}  // namespace testsupport::pixel_letters
