#include "services/debug_log_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/error_front.h"
#include "core/run_values.h"
#include "data/paths.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/input_keymap.h"
#include "platform/png_file.h"
#include "platform/tool_window.h"
#include "platform/window.h"
#include "platform/window_modes.h"
#include "services/input_state.h"
#include "shell/system_keys.h"
#include "shell/test_play_lists.h"
#include "state/shell_state.h"
#include "support/fake_desktop_opener.h"
#include "support/game_window_scope.h"
#include "support/golden.h"
#include "support/input_poll.h"
#include "support/real_time_wait.h"
#include "support/temp_folder.h"
#include "support/xvfb_server.h"

namespace {

using testsupport::FakeDesktopOpener;
using testsupport::GameWindowScope;
using testsupport::PollInputUntil;
namespace scan = platform::scan;

TEST(DebugLogWindow, ShowsTheLastTwoThousandBytesWithBackslashesRestored) {
    std::string log(1999, 'a');
    EXPECT_EQ(DebugLogTail(log), log);
    EXPECT_EQ(DebugLogTail("b" + log + "c"), log + "c");
    // The escaped backslash of compiled text shows as one backslash.
    EXPECT_EQ(DebugLogTail(std::string("C:\x01\x02\x01" "Data", 9)), "C:\\Data");
}

TEST(DebugLogWindow, OpensBesideTheGameRightElseLeftElseNarrowerElseCoveringTheLeastOfIt) {
    using platform::ScreenRect;
    using platform::WindowFrame;
    struct Case {
        const char* what;
        ScreenRect game;
        WindowFrame frame;
        ScreenRect area;
        int x, y, width;
    };
    // The log window is 360 x 400 at its widest, 240 wide at its narrowest, and keeps 2 pixels
    // from the game's frame. A 640 x 480 game opens centred: at (320, 272) on 1280 x 1024, at
    // (192, 144) on 1024 x 768, leaving 320 and 192 pixels on each side.
    const ScreenRect wide{0, 0, 1920, 1080}, sxga{0, 0, 1280, 1024}, xga{0, 0, 1024, 768};
    const WindowFrame bare{}, framed{24, 4, 4, 4};
    constexpr int kWhole = kDebugWindowWidth;
    constexpr int kNarrowest = kDebugWindowMinWidth;
    const Case cases[] = {
        {"room on the right", {100, 50, 640, 480}, bare, wide, 742, 50, kWhole},
        {"at the left edge", {0, 272, 640, 480}, bare, sxga, 642, 272, kWhole},
        {"at the right edge: left of it", {640, 272, 640, 480}, bare, sxga, 278, 272, kWhole},
        {"at the right edge of 1024", {384, 144, 640, 480}, bare, xga, 22, 144, kWhole},
        {"framed, at the right edge: left of the frame", {636, 300, 640, 480}, framed, sxga, 266, 300, kWhole},
        // 364 pixels right of the bare game; its frame and this window's take 8 more.
        {"bare: room on the right", {276, 300, 640, 480}, bare, sxga, 918, 300, kWhole},
        {"framed: narrower on the right", {276, 300, 640, 480}, framed, sxga, 926, 300, 350},
        // No side has room for the whole width: narrower, beside the game all the same.
        {"centred on 1280: narrower on the right", {320, 272, 640, 480}, bare, sxga, 962, 272, 318},
        {"more room on the left", {300, 100, 640, 480}, bare, xga, 0, 100, 298},
        // Not even for the narrowest: at the edge that covers the least of the game, 48 pixels.
        {"centred on 1024", {192, 144, 640, 480}, bare, xga, 784, 144, kNarrowest},
        {"maximised game", {0, 0, 1280, 1024}, bare, sxga, 1040, 0, kNarrowest},
        {"below the bottom", {0, 900, 640, 480}, bare, sxga, 642, 1024 - kDebugWindowHeight, kWhole},
        {"framed, below the bottom", {4, 900, 640, 480}, framed, sxga, 654, 1024 - 4 - kDebugWindowHeight, kWhole},
        {"framed, at the top", {4, 0, 640, 480}, framed, sxga, 654, 24, kWhole},
        {"top panel, 2nd display", {2400, 10, 640, 480}, bare, {1920, 32, 1280, 992}, 2038, 32, kWhole},
        {"area narrower than the window", {0, 0, 100, 100}, bare, {10, 20, 200, 300}, 10, 20, kNarrowest},
        {"area unknown", {320, 272, 640, 480}, framed, {}, 970, 272, kWhole},
    };
    for (const Case& c : cases) {
        const ScreenRect place = DebugWindowPlacement(c.game, c.frame, c.area);
        EXPECT_EQ(place.x, c.x) << c.what;
        EXPECT_EQ(place.y, c.y) << c.what;
        EXPECT_EQ(place.width, c.width) << c.what;
        EXPECT_EQ(place.height, kDebugWindowHeight) << c.what;
    }
}

TEST(DebugLogWindow, F3OpensItBesideTheGameWithAnEmptyLogAndClosesIt) {
    GameWindowScope game;
    TestPlay = 1;
    DebugLogText = "old lines\r\n";
    game.PollHolding(scan::kF3);
    HandleSystemKeys();
    EXPECT_EQ(DebugWindowOpen, 1);
    EXPECT_NE(DebugLogWindow::WindowHandle(), -1);
    EXPECT_EQ(DebugLogText, "");
    EXPECT_EQ(DebugLogChanged, 1);
    game.Poll({});
    game.PollHolding(scan::kF3);
    HandleSystemKeys();
    EXPECT_EQ(DebugWindowOpen, 0);
    EXPECT_EQ(DebugLogWindow::WindowHandle(), -1);
}

TEST(DebugLogWindow, ItsCloseBoxClosesItAndTheNextOpenStartsAnEmptyLog) {
    GameWindowScope game;
    DebugLogWindow::Open();
    DebugLogText = "line\r\n";
    DebugLogWindow::DialogProc({platform::ToolWindowEvent::Kind::Close});
    EXPECT_EQ(DebugWindowOpen, 0);
    EXPECT_EQ(DebugLogWindow::WindowHandle(), -1);
    DebugLogWindow::Open();
    EXPECT_EQ(DebugLogText, "");
    EXPECT_EQ(DebugWindowOpen, 1);
}

TEST(DebugLogWindow, RefreshShowsTheTailOfTheLogScrolledToTheEnd) {
    GameWindowScope game;
    // At the screen's left edge: room for the whole window on its right.
    platform::SetWindowPosition(0, 0);
    DebugLogWindow::Open();
    for (int i = 1; i <= 40; ++i) DebugLogText += "line " + std::to_string(i) + " of the log\r\n";
    // An error popup's lines, in the game's code page (CP932 for this text).
    platform::QueueInputFrame(platform::InputFrame{}.Hold(scan::kZ));
    ShowErrorPopup(false, "エラー: ピクチャが見つかりません", "Picture\\face.png", "");
    EXPECT_EQ(DebugLogChanged, 0);
    platform::PixelBuffer shown = platform::ReadToolWindowPixels(DebugLogWindow::WindowHandle());
    EXPECT_TRUE(testsupport::MatchesGolden(shown, "shell_debug_log_window"));
    // A refresh with the window closed only clears the flag.
    DebugLogWindow::Close();
    DebugLogChanged = 1;
    DebugLogWindow::Refresh();
    EXPECT_EQ(DebugLogChanged, 0);
}

TEST(DebugLogWindow, TheSaveButtonWritesTheLogIntoTheGameFolderAndOpensIt) {
    GameWindowScope game;
    FakeDesktopOpener opener;
    DebugLogWindow::Open();
    DebugLogText = std::string("first\r\nC:\x01\x02\x01path\r\n", 18);
    ErrorPopupHistory().clear();
    // A click beside the button does nothing.
    DebugLogWindow::DialogProc({platform::ToolWindowEvent::Kind::Click, 10, 10});
    EXPECT_EQ(testsupport::ReadFileText(game.folder / "DebugLog.txt"), "");
    const platform::ScreenRect button = DebugSaveButton(kDebugWindowMinWidth);
    platform::QueueInputFrame(platform::InputFrame{}.Hold(scan::kZ));
    DebugLogWindow::DialogProc({platform::ToolWindowEvent::Kind::Click, button.x + 5, button.y + 5});
    EXPECT_EQ(testsupport::ReadFileText(game.folder / "DebugLog.txt"), "first\nC:\\path\n");
    EXPECT_EQ(opener.Opened(), game.folder / "DebugLog.txt");
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_EQ(ErrorPopupHistory()[0], "デバッグウィンドウの内容をDebugLog.txtにセーブしました\n\n");
    ErrorPopupHistory().clear();
}

TEST(DebugLogWindow, ALogThatCannotBeWrittenIsNeitherOpenedNorReportedAsSaved) {
    GameWindowScope game;
    FakeDesktopOpener opener;
    game.folder.MakeFolder("DebugLog.txt");
    DebugLogText = "line\r\n";
    ErrorPopupHistory().clear();
    SaveDebugLog();
    EXPECT_TRUE(ErrorPopupHistory().empty());
    EXPECT_TRUE(opener.NothingOpened());
}

TEST(DebugLogWindow, TheMainWindowHookFollowsMaximiseAndRestore) {
    WindowMaximized = 0;
    MainWindowHook(platform::WindowCommand::Maximize);
    EXPECT_EQ(WindowMaximized, 1);
    MainWindowHook(platform::WindowCommand::Restore);
    EXPECT_EQ(WindowMaximized, 0);
}

void PumpFor(int milliseconds) {
    for (int i = 0; i < milliseconds / 10; ++i) {
        platform::PumpMessages();
        usleep(10000);
    }
}

TEST(DebugLogWindowUnderXvfb, ShowsTheLogBesideTheGameAndItsButtonSavesIt) {
    if (!testsupport::XvfbSession::Available() || access("/usr/bin/import", X_OK) != 0 ||
        access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb, ImageMagick or xdotool is missing";
    testsupport::XvfbSession session("1280x720x24");
    ASSERT_FALSE(session.Display().empty()) << "Xvfb did not start";
    GameWindowScope game(640, 480);
    FakeDesktopOpener opener;
    platform::SetWindowPosition(0, 0);
    PumpFor(100);
    DebugLogWindow::Open();
    // Beside the game window, at its top edge, once the X server has placed both.
    platform::ScreenRect rect;
    testsupport::WaitUntil(
        [&] { return platform::GetToolWindowRect(DebugLogWindow::WindowHandle(), rect) && rect.x == 642 && rect.y == 0; },
        [] { platform::PumpMessages(); }, std::chrono::milliseconds(10));
    ASSERT_TRUE(platform::GetToolWindowRect(DebugLogWindow::WindowHandle(), rect));
    EXPECT_EQ(rect.x, 642);
    EXPECT_EQ(rect.y, 0);

    // A log line appears: the tail shows it, scrolled to the end.
    for (int i = 1; i <= 40; ++i) DebugLogText += "line " + std::to_string(i) + " of the log\r\n";
    platform::QueueInputFrame(platform::InputFrame{}.Hold(scan::kZ));
    ShowErrorPopup(false, "エラー: ピクチャが見つかりません", "Picture\\face.png", "");
    platform::PixelBuffer screen = testsupport::CaptureOnceShown(
        [&] {
            return testsupport::CaptureXRect(session.Display(), rect.x, rect.y, rect.width, rect.height,
                                             game.folder / "window.png");
        },
        "shell_debug_log_window", [] { platform::PumpMessages(); });
    EXPECT_TRUE(testsupport::MatchesGolden(screen, "shell_debug_log_window"));

    // A click on the button saves the log into the game folder and opens the file; the popup
    // that says so waits for the decide key.
    for (int i = 0; i < 3; ++i) platform::QueueInputFrame(platform::InputFrame{}.Hold(scan::kZ));
    std::string click = "/usr/bin/xdotool mousemove " + std::to_string(rect.x + DebugSaveButton(rect.width).x + 20) + " " +
                        std::to_string(rect.y + DebugSaveButton(rect.width).y + 10) + " click 1";
    ASSERT_TRUE(testsupport::RunWithinDeadline(click));
    std::string saved;
    testsupport::WaitUntil([&] { return !(saved = testsupport::ReadFileText(game.folder / "DebugLog.txt")).empty(); },
                           [] { platform::PumpMessages(); }, std::chrono::milliseconds(10));
    EXPECT_NE(saved.find("line 40 of the log\n"), std::string::npos);
    EXPECT_EQ(saved.find('\r'), std::string::npos);
    EXPECT_EQ(opener.Opened(), game.folder / "DebugLog.txt");
    DebugLogWindow::Close();
}

TEST(DebugLogWindowUnderXvfb, TheGameKeepsTheKeyboardWhenItOpensWithoutAWindowManager) {
    // Without a window manager the X server gives the keyboard to the window that a program asks
    // it for, and SDL asks for it for every window it shows: the log window took the keys until
    // the player clicked the game.
    if (!testsupport::XvfbSession::Available() || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is missing";
    testsupport::XvfbSession session("1280x720x24");
    ASSERT_FALSE(session.Display().empty()) << "Xvfb did not start";
    GameWindowScope game(640, 480);
    // The keyboard as the player uses it, in real time.
    platform::StopScriptedInput();
    platform::SetClock(nullptr);
    const std::string title = "debug-log-focus-" + std::to_string(getpid());
    platform::SetWindowTitle(title);
    ASSERT_TRUE(
        testsupport::RunWithinDeadline("xdotool search --sync --onlyvisible --name " + title + " windowfocus --sync"));
    ASSERT_TRUE(PollInputUntil([] { return platform::IsWindowActive(); })) << "the game never had the keyboard";

    DebugLogWindow::Open();
    ASSERT_NE(DebugLogWindow::WindowHandle(), -1);
    // The log window is on the screen (xdotool finds it by its title) before the key goes out.
    ASSERT_TRUE(testsupport::RunWithinDeadline("xdotool search --sync --onlyvisible --name 'Debug Log'"));
    ASSERT_TRUE(testsupport::RunWithinDeadline("xdotool keydown z"));
    EXPECT_TRUE(PollInputUntil([] { return TheInputState.keys[scan::kZ] != 0; })) << "the key did not reach the game";
    EXPECT_TRUE(platform::IsWindowActive());
    testsupport::RunWithinDeadline("xdotool keyup z");
    DebugLogWindow::Close();
}

TEST(DebugLogWindowUnderXvfb, TheNoticesOverTheGameTakeTheirAnswerWhileTheLogWindowHasTheKeyboard) {
    // The author clicked the log window, which now has the keyboard, and its save button: the
    // popup that reports the save waited for keys that went to the log window, and a click on
    // the game window that handed it the keyboard was dropped as the activating click.
    if (!testsupport::XvfbSession::Available() || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is missing";
    testsupport::XvfbSession session("1280x720x24");
    ASSERT_FALSE(session.Display().empty()) << "Xvfb did not start";
    GameWindowScope game(640, 480);
    FakeDesktopOpener opener;
    TestPlay = 1;
    // The devices as the player uses them, in real time.
    platform::StopScriptedInput();
    platform::SetClock(nullptr);
    const std::string title = "debug-log-notice-" + std::to_string(getpid());
    platform::SetWindowTitle(title);
    platform::SetWindowPosition(0, 0);
    ASSERT_TRUE(testsupport::RunSearchWithinDeadline("xdotool search --sync --onlyvisible --name " + title +
                                                     " windowfocus --sync"));
    ASSERT_TRUE(PollInputUntil([] { return platform::IsWindowActive(); })) << "the game never had the keyboard";
    DebugLogWindow::Open();
    platform::ScreenRect rect;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return platform::GetToolWindowRect(DebugLogWindow::WindowHandle(), rect) && rect.x == 642 && rect.y == 0; },
        [] { platform::PumpMessages(); }, std::chrono::milliseconds(10)));
    const platform::ScreenRect button = DebugSaveButton(rect.width);
    const std::string clickSave = "xdotool mousemove " + std::to_string(rect.x + button.x + 20) + " " +
                                  std::to_string(rect.y + button.y + 10) + " click 1";
    // The game window's X id, for a focus request chained with a click in one xdotool run.
    std::string gameWindow;
    if (FILE* search = popen(("timeout 60 xdotool search --onlyvisible --name " + title).c_str(), "r")) {
        char line[64] = {};
        if (fgets(line, sizeof line, search)) gameWindow = std::to_string(std::atol(line));
        pclose(search);
    }
    ASSERT_FALSE(gameWindow.empty() || gameWindow == "0") << "xdotool does not find the game window";
    // A point of the game window inside the popup's band.
    const std::string overTheGame = "xdotool mousemove 100 240 ";

    struct Case {
        const char* what;
        bool pictureList;  // the F7 list shows instead of the save popup
        std::string answer;
    };
    const Case cases[] = {
        {"Enter typed into the log window", false, "xdotool key Return"},
        {"a click on the game window, the log window keeping the keyboard", false, overTheGame + "click 1"},
        // A window manager gives the clicked window the keyboard and then lets the click through.
        {"a click that gives the game window the keyboard", false, overTheGame + "windowfocus " + gameWindow + " click 1"},
        {"Escape typed into the log window over the picture list", true, "xdotool key Escape"},
    };
    const std::string logFile = game.folder / "DebugLog.txt";
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::RunSearchWithinDeadline(
            "xdotool search --sync --onlyvisible --name 'Debug Log' windowfocus --sync"))
            << c.what;
        ASSERT_TRUE(PollInputUntil([] { return !platform::IsWindowActive(); })) << c.what << ": the log window has no keyboard";
        std::filesystem::remove(logFile);
        ErrorPopupHistory().clear();
        std::atomic<bool> listShown{false}, answerGoing{false}, answered{false};
        // The clicks and keys come from another thread while this one waits inside the notice; a
        // notice that never takes its answer is ended by closing the window.
        std::thread player([&] {
            if (c.pictureList) {
                testsupport::WaitUntil([&] { return listShown.load(); });
            } else {
                testsupport::RunWithinDeadline(clickSave);
                testsupport::WaitUntil([&] { return std::filesystem::exists(logFile); });
            }
            answerGoing = true;
            testsupport::RunWithinDeadline(c.answer);
            if (!testsupport::WaitUntil([&] { return answered.load(); }, std::chrono::milliseconds(10)))
                platform::PostQuitEvent();
        });
        if (c.pictureList) {
            listShown = true;
            ShowPictureList();
        } else {
            testsupport::WaitUntil([] { return !ErrorPopupHistory().empty(); }, [] { platform::PumpMessages(); },
                                   std::chrono::milliseconds(10));
            EXPECT_EQ(ErrorPopupHistory().size(), 1u) << c.what;
        }
        answered = true;
        player.join();
        ASSERT_EQ(ShellState.SceneState, kSceneRunning) << c.what << ": the notice never took the answer";
        // Nothing else closed it: not the click on the save button.
        EXPECT_TRUE(answerGoing) << c.what << ": the notice closed before its answer came";
        // The game goes on, with the keyboard back after the save.
        if (!c.pictureList) {
            EXPECT_TRUE(PollInputUntil([] { return platform::IsWindowActive(); })) << c.what;
        }
    }
    DebugLogWindow::Close();
}

}  // namespace
