/*
 * Runs one reset of the shell's globals at both ends of a scope, so that tests start from equal
 * values. After its reset the constructor opens the window and installs the command hook, scripted
 * input and clock; the destructor takes these away again. Base path and language are saved and
 * restored, while the other globals return to fixed values. A test then drives input through Poll,
 * one frame per call.
 */
#include "support/game_window_scope.h"

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "platform/window_modes.h"
#include "services/debug_log_window.h"
#include "services/game_ini.h"
#include "services/image_cache.h"
#include "services/input_state.h"
#include "services/sound_manager.h"
#include "shell/system_keys.h"
#include "shell/test_play_lists.h"
#include "shell/test_play_tools.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace testsupport {
namespace {

// Every global that the hotkeys and tools read or change, at its start value.
void ResetShellGlobals() {
    TestPlay = 0;
    TheBasicSettings = BasicSettings();
    ShellState = decltype(ShellState)();
    SoundManager::ResetPassState();
    FrameSkipSetting = 0;
    CurrentScreenState = ScreenState();
    ResetInputGlobals();
    WindowModeFlag = 1;
    SoftModeFlag = 0;
    F12_Reset = 1;
    ScreenShotFlag = 1;
    ClipBoard_Use = 1;
    SelectedText_to_ClipBoard_F2 = 0;
    F12ResetFlag = 0;
    WindowsKeyFlag = 0;
    WindowMaximized = 0;
    if (DebugWindowOpen != 0) DebugLogWindow::Close();
    DebugLogText.clear();
    DebugLogChanged = 0;
    PictureListPage = 0;
    VariableListScroll = 0;
    ListPicturesForTools = ListActivePictures;
    ReleaseCachedImages();
    ResetTestPlayTools();
    platform::ResetDefaultFont();
    platform::SetWindowSizeRate(1.0);
    platform::SetWindowBordered(true);
    platform::SetFullScreen(false);
}

}  // namespace

GameWindowScope::GameWindowScope(int width, int height) {
    // The members are built before this body runs, so folder already has its path here.
    savedBase_ = BasePath;
    BasePath = folder.Path() + "/";
    savedLanguage_ = SystemLanguage;
    SystemLanguage = kLanguageJapanese;
    ResetShellGlobals();
    ScreenWidth = width;
    ScreenHeight = height;
    ScreenScale = 1;
    platform::OpenWindow(width, height, 32);
    platform::SetDrawTarget(platform::kBackBufferTarget);
    platform::BackBuffer().Fill(platform::RgbColour(0, 0, 0));
    platform::SetWindowCommandHook(MainWindowHook);
    platform::StartScriptedInput();
    clock_ = std::make_shared<platform::VirtualClock>(1000000, 5);
    platform::SetClock(clock_);
    // Comes after ResetShellGlobals, which replaces the whole of ShellState and would wipe the
    // running scene.
    ShellState.SceneState = kSceneRunning;
}

GameWindowScope::~GameWindowScope() {
    platform::SetClock(nullptr);
    platform::StopScriptedInput();
    platform::SetWindowCommandHook(nullptr);
    ResetShellGlobals();
    platform::CloseWindow();
    // The screen size goes back to 640 x 480, not to what it was before the scope: a size set by
    // the caller earlier does not survive.
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    // Members are destroyed after this body, so BasePath stops naming the temporary folder before
    // folder itself goes.
    BasePath = savedBase_;
    SystemLanguage = savedLanguage_;
}

void GameWindowScope::Poll(const platform::InputFrame& frame) {
    platform::QueueInputFrame(frame);
    TheInputState.Poll();
}

void GameWindowScope::PollHolding(int scanCode) {
    Poll(platform::InputFrame{}.Hold(scanCode));
}

}  // namespace testsupport
