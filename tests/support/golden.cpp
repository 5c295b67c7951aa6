#include "support/golden.h"

#include <cstdlib>

#include "platform/png_file.h"

namespace testsupport {

::testing::AssertionResult MatchesGolden(const platform::PixelBuffer& frame, const std::string& name) {
    const std::string path = std::string(GAME_TEST_GOLDEN_DIR) + "/" + name + ".png";
    const char* update = std::getenv("GAME_UPDATE_GOLDENS");
    if (update && *update == '1') {
        if (!platform::SavePng(path, frame)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    auto golden = platform::LoadPng(path);
    if (!golden) return ::testing::AssertionFailure() << "no golden " << path << " (GAME_UPDATE_GOLDENS=1 makes it)";
    if (golden->width != frame.width || golden->height != frame.height) {
        platform::SavePng(name + ".actual.png", frame);
        return ::testing::AssertionFailure() << "size " << frame.width << "x" << frame.height << " differs from golden "
                                             << golden->width << "x" << golden->height;
    }
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (golden->At(x, y) != frame.At(x, y)) {
                platform::SavePng(name + ".actual.png", frame);
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): got " << std::hex
                                                     << frame.At(x, y) << ", golden " << golden->At(x, y);
            }
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
