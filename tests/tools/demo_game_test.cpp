// The demo game that tools/demo_game writes, as a player meets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/pixel_buffer.h"
#include "platform/png_file.h"
#include "support/temp_folder.h"
#include "support/tool_runner.h"

namespace demo_game_test {

using testsupport::RunShellCommand;
using testsupport::ShellQuoted;
using testsupport::TempFolder;

// The largest difference of one channel between two pixels.
int ChannelStep(uint32_t a, uint32_t b) {
    int step = 0;
    for (int shift = 0; shift < 32; shift += 8)
        step = std::max(step, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return step;
}

// The largest step between column (or row) `a` and column (or row) `b` of the image.
int LineStep(const platform::PixelBuffer& image, bool columns, int a, int b) {
    int step = 0;
    const int length = columns ? image.height : image.width;
    for (int i = 0; i < length; ++i)
        step = std::max(
            step, columns ? ChannelStep(image.At(a, i), image.At(b, i)) : ChannelStep(image.At(i, a), image.At(i, b)));
    return step;
}

TEST(DemoGame, FogTilesWithoutASeam) {
    // The fog drifts and wraps around: its last column meets its first, and its last row its
    // first. Where the image tiles without a seam, no step across the edge is larger than the
    // largest step between neighbours inside it.
    TempFolder folder;
    ASSERT_EQ(RunShellCommand(ShellQuoted(GAME_BUILD_DEMO_GAME) + " " + ShellQuoted(folder / "demo")), 0);
    std::optional<platform::PixelBuffer> fog = platform::LoadPng(folder / "demo/Data/Fog/Mist.png");
    ASSERT_TRUE(fog.has_value());
    for (bool columns : {true, false}) {
        const int lines = columns ? fog->width : fog->height;
        int inside = 0;
        for (int i = 0; i + 1 < lines; ++i) inside = std::max(inside, LineStep(*fog, columns, i, i + 1));
        EXPECT_LE(LineStep(*fog, columns, lines - 1, 0), inside) << (columns ? "columns" : "rows");
    }
}

}  // namespace demo_game_test
