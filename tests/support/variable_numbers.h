// The numbers by which events address normal and string variables, for tests that build event
// commands: normal variable i is 2,000,000 + i and string variable i is 3,000,000 + i.
#pragma once

#include <cstdint>

namespace testsupport {

inline constexpr int32_t kNormalVariable0 = 2000000;
inline constexpr int32_t kStringVariable0 = 3000000;

// The variable number of normal variable `i`, and of string variable `i`.
constexpr int32_t Var(int i) { return kNormalVariable0 + i; }
constexpr int32_t Str(int i) { return kStringVariable0 + i; }

}  // namespace testsupport
