#include "shell/system_keys.h"

#include "data/basic_settings.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "shell/frame_loop.h"
#include "shell/game_ini.h"
#include "shell/input_state.h"
#include "shell/pending_links.h"
#include "shell/shell_state.h"
#include "shell/startup_globals.h"
#include "text/font_manager.h"

int F12ResetFlag = 0;

namespace {
// Hotkey enables of the basic settings, counted from byte setting 22 (F4).
constexpr size_t kHotkeyF5 = 1;
constexpr size_t kHotkeyF12 = 4;
}  // namespace

void HandleSystemKeys() {
    if (TheInputState.functionPressed[5] != 0 && TheBasicSettings.HotkeyEnable(kHotkeyF5) != 0) {
        ApplyFrameSkip((CurrentScreenState.frameSkipLevel + 1) % 3);
    }
    if (TheInputState.functionPressed[12] != 0 && F12_Reset != 0 && TheBasicSettings.HotkeyEnable(kHotkeyF12) != 0) {
        F12ResetFlag = 1;
        platform::SetDrawTarget(platform::kBackBufferTarget);
        platform::SetDrawBlendMode(platform::BlendMode::None, 255);
        platform::DrawBox(0, 0, ScreenWidth, ScreenHeight, platform::RgbColour(0, 0, 0), true);
        platform::PresentBackBuffer();
        PendingDownloadWaitForWorker();
        ReleaseCachedImages();
        GameFonts.ClearCache();
        ActivePictures.Clear(true);
        LoadIconList();
        ShellState.SceneState = kSceneTitle;
        ShellState.StateReloadPending = 1;
    }
}
