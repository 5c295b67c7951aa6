#include "shell/system_keys.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "map/game_map_state.h"
#include "pictures/picture_list.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/window.h"
#include "platform/window_modes.h"
#include "services/debug_log_window.h"
#include "services/download.h"
#include "services/game_ini.h"
#include "services/image_cache.h"
#include "services/image_failures.h"
#include "services/input_state.h"
#include "services/kit_text.h"
#include "shell/frame_loop.h"
#include "shell/startup.h"
#include "shell/test_play_lists.h"
#include "shell/test_play_tools.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "text/choice_window.h"
#include "text/font_manager.h"
#include "text/message_window.h"


namespace {

// A notice's wait polls the input once a 60 Hz frame.
constexpr int kNoticeWaitMs = 16;
// Without a display, a script that has no input left for the wait cannot answer it: after this
// many polls (two seconds of game time) the notice takes its default answer, so that a scripted
// run over a game with an error goes on instead of waiting for good.
constexpr int kIdleScriptedPolls = 120;
// How deep HandleSystemKeys runs inside itself: once from a wait inside it, never deeper.
int handlerDepth = 0;
constexpr int kMaxHandlerDepth = 2;

// The data reload notice of test play.
constexpr int kReloadVeilAlpha = 180;
constexpr int kReloadFontSize = 10;
constexpr int kReloadTextX = 50;
constexpr uint32_t kReloadTextColour = platform::RgbColour(200, 200, 255);
// The screenshot notice: a band between 40 % and 60 % of the screen's height.
constexpr int kShotFontSize = 12;
constexpr int kShotBandAlpha = 180;
constexpr uint32_t kShotBandColour = platform::RgbColour(0, 90, 0);
constexpr uint32_t kShotTextColour = platform::RgbColour(255, 255, 255);
constexpr double kShotBandTop = 0.4;
constexpr double kShotBandBottom = 0.6;
constexpr double kShotLine1Divisor = 2.1;
constexpr double kShotLine2Divisor = 1.9;
// Small-tile games at the scale 1 or 2 get the notice's lines this much higher (times the scale).
constexpr int kShotSmallTileLift = 10;
// The window sizes of F4 step by one while the next one fits with this much room.
constexpr double kSizeRateRoom = 1.01;
constexpr double kSizeRateRounding = 0.01;

void ShowMouseCursorAsSaved() {
    platform::SetMouseCursorVisible(CurrentScreenState.mouseCursorShown != 0);
}

// A window whose top lies above its display is moved down to the display's top.
void MoveWindowBelowScreenTop() {
    int x = 0, y = 0;
    if (!platform::GetWindowPosition(x, y)) return;
    std::vector<platform::ScreenRect> displays = platform::ListDisplays();
    size_t display = static_cast<size_t>(std::max(0, platform::WindowDisplay()));
    int top = display < displays.size() ? displays[display].y : 0;
    if (y < top) platform::SetWindowPosition(x, top);
}

// A framed window at a size rate.
void ShowFramedWindow(double rate) {
    platform::SetWindowBordered(true);
    platform::SetWindowSizeRate(rate);
    MoveWindowBelowScreenTop();
}

// Where the window stood before F4 or F11 maximised it. A desktop moves a window that it
// maximises to the corner of the screen, and one that takes the window's frame away meanwhile
// forgets where it came from: the way back puts it there itself.
std::optional<std::pair<int, int>> positionBeforeMaximize;

// A borderless window maximised over the display.
void MaximizeBorderless() {
    int x = 0, y = 0;
    if (platform::GetWindowPosition(x, y)) positionBeforeMaximize = {x, y};
    platform::SetWindowBordered(false);
    platform::MaximizeWindow();
}

// A maximised window back to a framed one at x 1, where it stood before.
void RestoreFramedWindow() {
    platform::RestoreWindow();
    platform::SetWindowBordered(true);
    platform::SetWindowSizeRate(1.0);
    if (positionBeforeMaximize) {
        platform::SetWindowPosition(positionBeforeMaximize->first, positionBeforeMaximize->second);
        positionBeforeMaximize.reset();
    }
    MoveWindowBelowScreenTop();
}

// The part of the window's display that a window may fill.
platform::ScreenRect UsableScreenArea() {
    int display = std::max(0, platform::WindowDisplay());
    platform::ScreenRect area = platform::DisplayWorkArea(display);
    if (area.width > 0 && area.height > 0) return area;
    std::vector<platform::ScreenRect> displays = platform::ListDisplays();
    return static_cast<size_t>(display) < displays.size() ? displays[static_cast<size_t>(display)]
                                                          : platform::ScreenRect{};
}

// F4: x 1, x 2, ... while the next size fits, then maximised, then x 1 again.
void StepWindowSize() {
    if (WindowModeFlag != 1) {
        platform::SetWindowSizeRate(1.0);
        MoveWindowBelowScreenTop();
    } else {
        int r = static_cast<int>(platform::WindowSizeRate() + kSizeRateRounding);
        platform::ScreenRect area = UsableScreenArea();
        if (WindowMaximized == 1) {
            RestoreFramedWindow();
        } else if (area.width >= ScreenWidth * (r + kSizeRateRoom) && area.height >= ScreenHeight * (r + kSizeRateRoom)) {
            platform::RestoreWindow();
            ShowFramedWindow(r + 1.0);
        } else {
            MaximizeBorderless();
        }
        ShowMouseCursorAsSaved();
    }
    ShellState.ConfineMouse(-1);
}

// F11 outside test play, Shift+F11 in test play: full screen to a window, a maximised window to
// a normal one, a normal window to a maximised borderless one.
void ToggleScreen() {
    if (WindowModeFlag <= 0) {
        platform::SetFullScreen(false);
        platform::SetDrawTarget(platform::kBackBufferTarget);
        RestoreAfterWindowModeChange();
        ShowMouseCursorAsSaved();
        ShowFramedWindow(1.0);
    } else if (WindowMaximized == 1) {
        RestoreFramedWindow();
    } else {
        MaximizeBorderless();
    }
    WindowModeFlag = 1;
}

// F11 in test play: the map, tile sets, databases and common events are read again.
void ReloadDataForTestPlay() {
    static const char16_t* const kLines[] = {
        u"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化で"
        u"す！）",
        u"・マップファイル",
        u"・タイルセット設定",
        u"・ユーザデータベース・システムデータベース",
        u"・コモンイベント",
        u"以上のファイルを最新版に更新しています。",
        u"※可変データベースは更新されませんのでご注意下さい。"};
    static constexpr int kLineY[] = {150, 168, 186, 204, 222, 249, 294};
    platform::SetDrawTarget(platform::kBackBufferTarget);
    platform::SetDrawBlendMode(platform::BlendMode::Alpha, kReloadVeilAlpha);
    platform::DrawBox(0, 0, ScreenWidth, ScreenHeight, platform::RgbColour(0, 0, 0), true);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    KitSetDefaultFontSize(kReloadFontSize);
    for (size_t i = 0; i < std::size(kLines); ++i)
        platform::DrawString(kReloadTextX, kLineY[i], GetLocalizedText(kLines[i]), kReloadTextColour);
    platform::PresentBackBuffer();
    CurrentMap.ReloadAllData();
    // The images are loaded anew after the reload; the author may just have fixed or broken one.
    ForgetImageFailures();
    ShellState.StateReloadPending = 1;
    ShellState.clearScreenRequest = 1;
    KitSetDefaultFontSize(CurrentScreenState.baseFontSize);
}

// F12: back to the title.
void ResetToTitle() {
    F12ResetFlag = 1;
    platform::SetDrawTarget(platform::kBackBufferTarget);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    platform::DrawBox(0, 0, ScreenWidth, ScreenHeight, platform::RgbColour(0, 0, 0), true);
    platform::PresentBackBuffer();
    ActiveDownload.WaitForWorker();
    ReleaseCachedImages();
    GameFonts.ClearCache();
    ActivePictures.Clear(true);
    LoadIconList();
    ShellState.SceneState = kSceneTitle;
    ShellState.StateReloadPending = 1;
}

// After a Windows key took the full-screen game away, the full screen comes back once the
// window is active again.
void RestoreFullScreenAfterWindowsKey() {
    if (WindowsKeyFlag == 1 && platform::IsWindowActive() && WindowModeFlag == 0) {
        platform::SetWindowSizeRate(1.0);
        RestoreAfterWindowModeChange();
        ShowMouseCursorAsSaved();
        WindowsKeyFlag = 0;
    }
    if (TheInputState.windowsKeyPressed != 0) WindowsKeyFlag = 1;
}

bool PrintScreenWanted() {
    const InputState& input = TheInputState;
    bool asyncDown = input.rawKeys[platform::scan::kPrintScreen] != 0 &&
                     input.keyEnable[platform::scan::kPrintScreen] != 0;
    return platform::IsWindowActive() && ScreenShotFlag != 0 &&
           TheBasicSettings.HotkeyEnable(kHotkeyPrintScreen) != 0 && (input.printScreenHeld != 0 || asyncDown);
}

void DrawCentred(int font, int y, const std::string& text) {
    int width = platform::GetStringWidth(font, text);
    platform::DrawFontString(font, (ScreenWidth - width) / 2, y, text, kShotTextColour);
}

void DrawScreenshotNotice(const std::string& fileName) {
    int font = platform::CreateFontHandle(GetLocalizedText(u"Meiryo"), kShotFontSize);
    platform::SetDrawBlendMode(platform::BlendMode::Alpha, kShotBandAlpha);
    platform::DrawBox(0, static_cast<int>(ScreenHeight * kShotBandTop), ScreenWidth,
                      static_cast<int>(ScreenHeight * kShotBandBottom), kShotBandColour, true);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    int lift = TileSize == 16 && (ScreenScale == 1 || ScreenScale == 2) ? kShotSmallTileLift * ScreenScale : 0;
    DrawCentred(font, static_cast<int>(ScreenHeight / kShotLine1Divisor) - lift,
                GetLocalizedText(u"スクリーンショットを撮影しました"));
    DrawCentred(font, static_cast<int>(ScreenHeight / kShotLine2Divisor) - lift, fileName);
    platform::DeleteFontHandle(font);
    platform::PresentBackBuffer();
}

// Waits until the player confirms the notice. False when the window was closed meanwhile.
bool WaitForScreenshotConfirmation() {
    return WaitForNoticeConfirmation([](const InputState& input) {
        return input.gameKeyPressed[kGameDecide] != 0 || input.escapePressed != 0 ||
               input.mousePressed[kMouseButtonLeft] != 0 || input.mousePressed[kMouseButtonRight] != 0;
    });
}

void TakeScreenshot() {
    platform::SetWindowTitle(GetLocalizedText(u"スクリーンショット撮影中です、しばらくお待ち下さい"));
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string path = ScreenshotPath(local);
    // Written where the write guard allows, as every file of the game.
    const WriteCheck check = CheckGameWrite(path);
    if (!check.Allowed()) {
        ReportRefusedWrite(path.substr(path.find_last_of('/') + 1), "", false, check.verdict);
        return;
    }
    platform::SetDrawTarget(platform::kBackBufferTarget);
    platform::SaveDrawTargetPng(check.real, 0, 0, ScreenWidth, ScreenHeight);
    platform::ForgetGamePathCache();
    DrawScreenshotNotice(path.substr(path.find_last_of('/') + 1));
    bool open = WaitForScreenshotConfirmation();
    if (!open) {
        ShellState.FrameCommandCount = kFrameCommandLimit;
        ShellState.SceneState = kSceneEnd;
        return;
    }
    // The title shows the notice's text until it is built again.
    ShellState.InfoDisplayMode = TestPlay != 0 ? kInfoFpsTitleAfterShot : kInfoRestoreTitle;
}

void HandleKeys(bool nested) {
    const InputState& input = TheInputState;
    const auto& pressed = input.functionPressed;
    if (pressed[2] != 0 && SelectedText_to_ClipBoard_F2 == 1) CopyTextToClipboard();
    if (pressed[3] != 0 && TestPlay != 0) {
        if (DebugWindowOpen != 0)
            DebugLogWindow::Close();
        else
            DebugLogWindow::Open();
    }
    if (pressed[4] != 0 && TheBasicSettings.HotkeyEnable(kHotkeyF4) != 0) StepWindowSize();
    if (pressed[5] != 0 && TheBasicSettings.HotkeyEnable(kHotkeyF5) != 0) {
        ApplyFrameSkip((CurrentScreenState.frameSkipLevel + 1) % 3);
    }
    if (pressed[8] != 0 && TheBasicSettings.HotkeyEnable(kHotkeyF8) != 0) {
        // C's remainder: -10 steps to -1, then 0, 1, 0, ...
        ShellState.InfoDisplayMode = (ShellState.InfoDisplayMode + 1) % 2;
    }
    if (pressed[7] != 0 && TestPlay != 0) ShowPictureList();
    if (pressed[9] != 0) {
        if (ShellState.mouseConfineAllowed != 0) {
            ShellState.ConfineMouse(1 - ShellState.mouseConfineMode);
            ShellState.InfoDisplayMode = kInfoRestoreTitle;
        }
        if (TestPlay != 0) ShowVariableList(1);
    }
    if (pressed[11] != 0) {
        if ((TestPlay == 0 && TheBasicSettings.HotkeyEnable(kHotkeyF11) != 0) ||
            (TestPlay != 0 && input.shiftHeld != 0)) {
            ToggleScreen();
        } else if (TestPlay != 0) {
            ReloadDataForTestPlay();
        }
    }
    if (pressed[12] != 0 && F12_Reset != 0 && TheBasicSettings.HotkeyEnable(kHotkeyF12) != 0) ResetToTitle();
    RestoreFullScreenAfterWindowsKey();
    // A held PrintScreen inside the notice's wait would otherwise take a shot at every level.
    if (!nested && PrintScreenWanted()) TakeScreenshot();
}

void RestoreImages(int variant) {
    if (ChoiceWindowPtr != nullptr) ChoiceWindowPtr->LoadCursorImage();
    if (MessageWindowPtr != nullptr) MessageWindowPtr->LoadWaitCursorImage();
    ReloadCachedImages(variant);
    LoadIconList();
    ReloadPictures(variant);
    ShellState.MakeScreenGraphs();
    ShellState.SetTransitionRule(-2, 0, 0);
    ShellState.TileImageReloadPending = 1;
}

}  // namespace

void HandleSystemKeys() {
    if (handlerDepth >= kMaxHandlerDepth) return;
    ++handlerDepth;
    HandleKeys(handlerDepth > 1);
    --handlerDepth;
}

bool WaitForNoticeConfirmation(const std::function<bool(const InputState&)>& confirmed) {
    // The answer may come from the debug log window too, which has the keyboard after its save
    // button was clicked.
    platform::NoticeInputScope noticeInput;
    if (!platform::PumpMessages() || !platform::PumpMessages()) return false;
    InputState& input = TheInputState;
    // The notice is modal: the press or click that answers it (or the system key that ends it) is
    // its own. Left in the input record, it would reach the rest of the frame as a new press: the
    // player's action check would start the event that just reported an error again, and the
    // frame's system keys would run a hotkey a second time.
    const auto answered = [&input] {
        input.ConsumePresses();
        return true;
    };
    int idlePolls = 0;
    for (;;) {
        // Without a display nobody can answer unless a test scripts the input: go on at once, as
        // message boxes take their default answer.
        if (platform::IsHeadless() && !platform::IsInputScripted()) return answered();
        if (platform::IsHeadless() && platform::QueuedInputFrames() == 0 && ++idlePolls > kIdleScriptedPolls)
            return answered();
        input.Poll();
        if (input.functionHeld[11] != 0 || input.functionHeld[12] != 0) {
            HandleSystemKeys();
            return answered();
        }
        if (confirmed(input)) return answered();
        if (!platform::WaitMs(kNoticeWaitMs)) return false;
        if (!platform::PumpMessages() || !platform::PumpMessages()) return false;
    }
}

void RestoreAfterScreenModeChange() {
    RestoreImages(0);
}

void RestoreAfterWindowModeChange() {
    RestoreImages(1);
}

std::string ScreenshotPath(const std::tm& localTime) {
    std::string stem = platform::FormatText("ScreenShot_%d_%02d%02d_%02d_%02d_%02d", localTime.tm_year + 1900,
                                            localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour,
                                            localTime.tm_min, localTime.tm_sec);
    std::string path = BasePath + stem + ".png";
    // Two shots in one second must not overwrite each other, nor a shot anything else of that
    // name (a link stands for a taken name too, wherever it leads).
    const auto taken = [](const std::string& name) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(name, error));
    };
    for (int n = 2; taken(path); ++n) path = BasePath + stem + "_" + std::to_string(n) + ".png";
    return path;
}
