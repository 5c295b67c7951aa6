// Keeps a test's changes of the screen globals (size, scale, tile size, frame time), the
// frame-skip setting and the message language from leaking into the next test: the values at the
// start of the scope come back at its end, together with a fresh live screen state.
#pragma once

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "services/game_ini.h"
#include "shell/startup.h"
#include "state/screen_state.h"

namespace testsupport {

struct ScreenGlobalsScope {
    int width = ScreenWidth, height = ScreenHeight, scale = ScreenScale, tile = TileSize;
    int frameTimeFactor = FrameTimeFactor, frameSkip = FrameSkipSetting;
    int language = SystemLanguage;

    ScreenGlobalsScope() = default;
    ~ScreenGlobalsScope() {
        ScreenWidth = width;
        ScreenHeight = height;
        ScreenScale = scale;
        TileSize = tile;
        FrameTimeFactor = frameTimeFactor;
        FrameSkipSetting = frameSkip;
        SystemLanguage = language;
        CurrentScreenState = ScreenState();
    }
    ScreenGlobalsScope(const ScreenGlobalsScope&) = delete;
    ScreenGlobalsScope& operator=(const ScreenGlobalsScope&) = delete;
};

}  // namespace testsupport
