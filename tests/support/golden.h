// Comparison of rendered frames with reviewed PNG files in tests/golden.
//
// To make or renew a golden: run the test with GAME_UPDATE_GOLDENS=1 in the environment; the
// frame is written to tests/golden/<name>.png and the test passes. Look at every such file
// before committing it.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/pixel_buffer.h"

namespace testsupport {

// Passes when `frame` equals tests/golden/<name>.png pixel for pixel. On a mismatch the frame is
// written next to the build as <name>.actual.png for a look.
::testing::AssertionResult MatchesGolden(const platform::PixelBuffer& frame, const std::string& name);

}  // namespace testsupport
