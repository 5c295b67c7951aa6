/*
 * Compares a rendered frame with a stored PNG, or overwrites that PNG when the environment asks
 * for it. A comparison checks the size first, then the pixels, and stops at the first difference;
 * the failure message then also tells where KeepActual put the frame.
 */
#include "support/golden.h"

#include <cstdlib>
#include <filesystem>

#include "platform/png_file.h"

namespace testsupport {
namespace {

// Writes a frame that differs from its golden into the build folder's golden_actual folder, for a
// look, and says where.
std::string KeepActual(const platform::PixelBuffer& frame, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(GAME_EXECUTABLE).parent_path() / "golden_actual";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = (folder / (name + ".actual.png")).string();
    // A failed save yields an empty string, so the mismatch is still reported, only without a
    // place to look.
    return platform::SavePng(path, frame) ? " (the frame is in " + path + ")" : "";
}

}  // namespace

std::optional<platform::PixelBuffer> LoadGolden(const std::string& name) {
    return platform::LoadPng(std::string(GAME_TEST_GOLDEN_DIR) + "/" + name + ".png");
}

::testing::AssertionResult MatchesGolden(const platform::PixelBuffer& frame, const std::string& name) {
    const std::string path = std::string(GAME_TEST_GOLDEN_DIR) + "/" + name + ".png";
    const char* update = std::getenv("GAME_UPDATE_GOLDENS");
    // Only the first character counts: "1" and "10" both rewrite the golden, while "0", "true" or
    // an empty value compare.
    if (update && *update == '1') {
        if (!platform::SavePng(path, frame)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    auto golden = platform::LoadPng(path);
    if (!golden) return ::testing::AssertionFailure() << "no golden " << path << " (GAME_UPDATE_GOLDENS=1 makes it)";
    // Must precede the pixel loops, which index the golden by the frame's coordinates.
    if (golden->width != frame.width || golden->height != frame.height)
        return ::testing::AssertionFailure() << "size " << frame.width << "x" << frame.height << " differs from golden "
                                             << golden->width << "x" << golden->height << KeepActual(frame, name);
    // Goes row by row, so with differences at (5, 2) and (0, 3) the message names (5, 2).
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (golden->At(x, y) != frame.At(x, y))
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): got " << std::hex
                                                     << frame.At(x, y) << ", golden " << golden->At(x, y) << std::dec
                                                     << KeepActual(frame, name);
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
