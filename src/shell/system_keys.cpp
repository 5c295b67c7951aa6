#include "shell/system_keys.h"

#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/window.h"
#include "shell/frame_loop.h"
#include "shell/pending_links.h"
#include "shell/shell_state.h"
#include "text/font_manager.h"

int F12ResetFlag = 0;

void HandleSystemKeys() {
    if (PendingKeyPressed(kSystemKeyF5) && PendingHotkeyEnabled(kSystemKeyF5)) {
        ApplyFrameSkip((CurrentScreenState.FrameSkipMode + 1) % 3);
    }
    if (PendingKeyPressed(kSystemKeyF12) && PendingHotkeyEnabled(kSystemKeyF12)) {
        F12ResetFlag = 1;
        KitBlackScreen();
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
