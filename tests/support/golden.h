// Comparison of rendered frames with reviewed PNG files in tests/golden.
//
// To make or renew a golden: run the test with GAME_UPDATE_GOLDENS=1 in the environment; the
// frame is written to tests/golden/<name>.png and the test passes. Look at every such file
// before committing it.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/pixel_buffer.h"

namespace testsupport {

// Passes when `frame` equals tests/golden/<name>.png pixel for pixel. On a mismatch the frame is
// written into the build folder as golden_actual/<name>.actual.png for a look.
::testing::AssertionResult MatchesGolden(const platform::PixelBuffer& frame, const std::string& name);

// The golden tests/golden/<name>.png as it stands (nothing when there is none), for tests that
// wait until a real window shows it.
std::optional<platform::PixelBuffer> LoadGolden(const std::string& name);

}  // namespace testsupport
