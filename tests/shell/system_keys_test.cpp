/*
 * Presses the system keys through scripted input frames and checks what HandleSystemKeys changes
 * in the shell state, the window and the files. A typical test opens a GameWindowScope, polls one
 * frame with the key held, calls the handler and polls an empty frame to let the key go. Lists and
 * notices wait for a key inside that same call, so their frames must be in the queue before it
 * starts. One test repeats the F4 steps on a real X window, and the last one checks that pictures
 * get their images back after a mode change.
 */
#include "shell/system_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/paths.h"
#include "map/game_map_state.h"
#include "pictures/picture.h"
#include "platform/clipboard.h"
#include "platform/graphics.h"
#include "platform/input_keymap.h"
#include "platform/png_file.h"
#include "platform/window.h"
#include "platform/window_modes.h"
#include "services/debug_log_window.h"
#include "services/game_ini.h"
#include "services/image_failures.h"
#include "services/input_state.h"
#include "services/mask_screen.h"
#include "shell/test_play_tools.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/data_path_scope.h"
#include "support/game_folder_writer.h"
#include "support/game_window_scope.h"
#include "support/golden.h"
#include "support/picture_world.h"
#include "support/real_time_wait.h"
#include "support/xvfb_server.h"

namespace {

using testsupport::GameWindowScope;
namespace scan = platform::scan;


platform::InputFrame Decide() {
    return platform::InputFrame{}.Hold(scan::kZ);
}

// Collects the file names that begin with the screenshot prefix; rfind from position 0 matches at
// the start only. The folder is read in no fixed order, so callers use the count or the one name
// found.
std::vector<std::string> Screenshots(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("ScreenShot_", 0) == 0) names.push_back(name);
    }
    return names;
}

// The enable bytes of the hotkeys lie one after another, so the key's enum value is the offset
// from the first. A value of 0 forbids the key.
void SetHotkeyByte(SystemHotkey key, int value) {
    TheBasicSettings.byteSettings[BasicSettings::kByteFirstHotkeyEnable + key] = static_cast<int8_t>(value);
}

// One hotkey: what switches it on, what switches it off, and what it does.
struct HotkeyCase {
    const char* name;
    int scanCode;
    // Runs after the window scope is set up. It is empty where the starting state already allows
    // the key, just as an empty switchOff means that the starting state forbids it.
    std::function<void()> switchOn;
    std::function<void()> switchOff;
    // Looks for the key's effect after the handler has run; it must be true with the key switched
    // on and false with it switched off.
    std::function<bool(const GameWindowScope&)> acted;
};

TEST(SystemKeys, EveryHotkeyActsOnlyWhileItsSettingsAllowIt) {
    // F7 and the F9 list are recognised by the input queue: their wait takes the queued decide
    // frame, so an empty queue means that the list was open. F9 has two rows because it either
    // frees the mouse or opens a list in test play.
    const std::vector<HotkeyCase> cases = {
        {"F2", scan::kF2,
         [] {
             SelectedText_to_ClipBoard_F2 = 1;
             ShellState.choiceText = "yes\nno\n";
             ShellState.choiceTexts[1] = "no";
             ShellState.lastChoice = 1;
         },
         [] {
             SelectedText_to_ClipBoard_F2 = 0;
             ShellState.choiceText = "yes\nno\n";
             ShellState.choiceTexts[1] = "no";
             ShellState.lastChoice = 1;
         },
         [](const GameWindowScope&) { return platform::GetClipboardUtf8() == "no"; }},
        {"F3", scan::kF3, [] { TestPlay = 1; }, [] { TestPlay = 0; },
         [](const GameWindowScope&) { return DebugWindowOpen == 1; }},
        // A 320 x 240 game fits twice on the simulated 1024 x 768 display.
        {"F4", scan::kF4, [] {}, [] { SetHotkeyByte(kHotkeyF4, 0); },
         [](const GameWindowScope&) { return platform::WindowSizeRate() == 2.0; }},
        {"F5", scan::kF5, [] {}, [] { SetHotkeyByte(kHotkeyF5, 0); },
         [](const GameWindowScope&) { return CurrentScreenState.frameSkipLevel == 1; }},
        {"F7", scan::kF7, [] { TestPlay = 1; }, [] {},
         [](const GameWindowScope&) { return platform::QueuedInputFrames() == 0; }},
        {"F8", scan::kF8, [] {}, [] { SetHotkeyByte(kHotkeyF8, 0); },
         [](const GameWindowScope&) { return ShellState.InfoDisplayMode == 1; }},
        {"F9 lock", scan::kF9, [] { ShellState.mouseConfineAllowed = 1; }, [] { ShellState.mouseConfineAllowed = 0; },
         [](const GameWindowScope&) {
             return ShellState.mouseConfineMode == 0 && ShellState.InfoDisplayMode == kInfoRestoreTitle;
         }},
        {"F9 list", scan::kF9, [] { TestPlay = 1; }, [] {},
         [](const GameWindowScope&) { return platform::QueuedInputFrames() == 0; }},
        // From a normal window F11 makes a maximised borderless one.
        {"F11", scan::kF11, [] {}, [] { SetHotkeyByte(kHotkeyF11, 0); },
         [](const GameWindowScope&) { return WindowMaximized == 1; }},
        {"F12 by the game", scan::kF12, [] {}, [] { SetHotkeyByte(kHotkeyF12, 0); },
         [](const GameWindowScope&) { return ShellState.SceneState == kSceneTitle && F12ResetFlag == 1; }},
        {"F12 by Game.ini", scan::kF12, [] {}, [] { F12_Reset = 0; },
         [](const GameWindowScope&) { return ShellState.SceneState == kSceneTitle && F12ResetFlag == 1; }},
        {"PrintScreen by the game", scan::kPrintScreen, [] {}, [] { SetHotkeyByte(kHotkeyPrintScreen, 0); },
         [](const GameWindowScope& game) { return Screenshots(game.folder.Path()).size() == 1; }},
        {"PrintScreen by Game.ini", scan::kPrintScreen, [] {}, [] { ScreenShotFlag = 0; },
         [](const GameWindowScope& game) { return Screenshots(game.folder.Path()).size() == 1; }},
    };
    for (const HotkeyCase& c : cases) {
        for (bool on : {true, false}) {
            // A new scope for each run keeps one key's effect, such as a doubled window, out of
            // the next run.
            GameWindowScope game(320, 240);
            // A known text in the clipboard stops the "no" copied by the F2 run from being taken
            // for a copy in the run with F2 off.
            platform::SetClipboardUtf8("before");
            (on ? c.switchOn : c.switchOff)();
            game.PollHolding(c.scanCode);
            // The lists and the screenshot notice wait for the decide key.
            platform::QueueInputFrame(Decide());
            HandleSystemKeys();
            EXPECT_EQ(c.acted(game), on) << c.name << (on ? " switched on" : " switched off");
        }
    }
}

TEST(SystemKeys, F4StepsTheWindowThroughItsSizesThenMaximisesThenBackToOne) {
    // 320 x 240 on the simulated 1024 x 768 display: x 2 and x 3 fit, x 4 (1292 wide) does not.
    GameWindowScope game(320, 240);
    std::vector<double> rates;
    std::vector<int> maximised;
    for (int press = 0; press < 4; ++press) {
        game.PollHolding(scan::kF4);
        HandleSystemKeys();
        // The empty frame releases F4, so the next round counts as a new press and not as a held
        // key.
        game.Poll({});
        rates.push_back(platform::WindowSizeRate());
        maximised.push_back(WindowMaximized);
    }
    // The third press only maximises and leaves the rate at 3.0. The fourth ends the maximised
    // state and puts the rate back to 1.0 in one step.
    EXPECT_EQ(rates, (std::vector<double>{2.0, 3.0, 3.0, 1.0}));
    EXPECT_EQ(maximised, (std::vector<int>{0, 0, 1, 0}));
}

TEST(SystemKeys, F4AndF11BackFromMaximisedPutTheWindowWhereItStood) {
    // A desktop moves the window that it maximises to the corner of the screen (the simulated
    // display moves nothing: the test does it).
    struct Case {
        const char* what;
        int scanCode;
        int pressesToMaximise;
    };
    const Case cases[] = {{"F4 after x 2 and x 3", scan::kF4, 3}, {"F11", scan::kF11, 1}};
    for (const Case& c : cases) {
        GameWindowScope game(320, 240);
        // This is the place to come back to. It is set before the first press, so with F4 it must
        // also survive the steps to x 2 and x 3.
        platform::SetWindowPosition(150, 100);
        const auto press = [&] {
            game.PollHolding(c.scanCode);
            HandleSystemKeys();
            game.Poll({});
        };
        for (int i = 0; i < c.pressesToMaximise; ++i) press();
        ASSERT_EQ(WindowMaximized, 1) << c.what;
        platform::SetWindowPosition(0, 0);
        press();
        EXPECT_EQ(WindowMaximized, 0) << c.what;
        EXPECT_EQ(platform::WindowSizeRate(), 1.0) << c.what;
        // Values that differ from both the old place and the corner show whether the call wrote a
        // position.
        int x = -1, y = -1;
        ASSERT_TRUE(platform::GetWindowPosition(x, y));
        EXPECT_EQ(x, 150) << c.what;
        EXPECT_EQ(y, 100) << c.what;
    }
}

TEST(SystemKeys, F4InFullScreenOnlyPutsTheSizeRateBackToOne) {
    GameWindowScope game(320, 240);
    // Mode 0 is full screen. F4 then drops the rate from 2.0 to 1.0 and does not step on to 3.0.
    WindowModeFlag = 0;
    platform::SetWindowSizeRate(2.0);
    game.PollHolding(scan::kF4);
    HandleSystemKeys();
    EXPECT_EQ(platform::WindowSizeRate(), 1.0);
    EXPECT_EQ(WindowMaximized, 0);
}

TEST(SystemKeys, F5StepsTheFrameSkipModeRound) {
    GameWindowScope game;
    std::vector<int> modes;
    for (int press = 0; press < 3; ++press) {
        game.PollHolding(scan::kF5);
        HandleSystemKeys();
        game.Poll({});
        modes.push_back(CurrentScreenState.frameSkipLevel);
    }
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 0}));
    // After three presses the mode has gone 1, 2, 0, and the setting agrees with it.
    EXPECT_EQ(FrameSkipSetting, 0);
}

TEST(SystemKeys, F8StepsTheInformationModeWithTheRemainderOfCDivision) {
    GameWindowScope game;
    ShellState.InfoDisplayMode = kInfoRestoreTitle;
    std::vector<int> modes;
    for (int press = 0; press < 3; ++press) {
        game.PollHolding(scan::kF8);
        HandleSystemKeys();
        game.Poll({});
        modes.push_back(ShellState.InfoDisplayMode);
    }
    // In C++ a remainder takes the sign of its dividend. Stepping up from a negative mode
    // therefore gives -1 and then 0, where a remainder that is never negative would jump to a
    // positive mode.
    EXPECT_EQ(modes, (std::vector<int>{-1, 0, 1}));
}

TEST(SystemKeys, F11InTestPlayReloadsTheDataAndShiftF11TogglesTheScreen) {
    {
        GameWindowScope game;
        TestPlay = 1;
        // The reload reads the game's data again: give it a game on its first map, and keep the
        // databases and common events of the other tests.
        ASSERT_TRUE(testsupport::WriteGameFolder(game.folder.Path(), testsupport::DemoGameContent()));
        // The reload overwrites these globals, so the test keeps full copies and not references.
        const Database savedDatabases[] = {SystemDatabase, UserDatabase, VariableDatabase};
        const CommonEventTable savedCommonEvents = CommonEventList;
        {
            // The data path points into the temporary folder only within this block. The reload
            // has to run inside it to find the demo game.
            testsupport::DataPathScope data(game.folder.Path() + "/Data/");
            CurrentMap.mapId = 1;
            // An image reported as missing before the reload is reported again after it.
            ASSERT_TRUE(FirstImageFailure(DataPath + "Picture/gone.png"));
            game.PollHolding(scan::kF11);
            HandleSystemKeys();
            // FirstImageFailure is true only for a path not yet reported. A second true for the
            // same path shows that the reload emptied the record.
            EXPECT_TRUE(FirstImageFailure(DataPath + "Picture/gone.png"));
        }
        SystemDatabase = savedDatabases[0];
        UserDatabase = savedDatabases[1];
        VariableDatabase = savedDatabases[2];
        CommonEventList = savedCommonEvents;
        CurrentMap = Game_MapState();
        EXPECT_EQ(ShellState.StateReloadPending, 1);
        EXPECT_EQ(ShellState.clearScreenRequest, 1);
        EXPECT_EQ(WindowMaximized, 0);
        // The notice names the files that are read again.
        EXPECT_TRUE(testsupport::MatchesGolden(platform::BackBuffer(), "shell_data_reload_notice"));
    }
    {
        GameWindowScope game;
        TestPlay = 1;
        // With Shift held, F11 changes the window even in test play, and no data reload is asked
        // for.
        game.Poll(platform::InputFrame{}.Hold(scan::kF11).Hold(scan::kLeftShift));
        HandleSystemKeys();
        EXPECT_EQ(ShellState.StateReloadPending, 0);
        EXPECT_EQ(WindowMaximized, 1);
    }
}

TEST(SystemKeys, F11StepsFullScreenToAWindowAndAMaximisedWindowBack) {
    GameWindowScope game;
    WindowModeFlag = 0;
    // The flag and the real state of the window are separate, so the test sets both to full screen
    // before the press.
    platform::SetFullScreen(true);
    game.PollHolding(scan::kF11);
    HandleSystemKeys();
    EXPECT_FALSE(platform::IsFullScreen());
    EXPECT_EQ(WindowModeFlag, 1);
    // The screen captures were made again for the window.
    EXPECT_EQ(ShellState.TileImageReloadPending, 1);
    game.Poll({});
    game.PollHolding(scan::kF11);
    HandleSystemKeys();
    EXPECT_EQ(WindowMaximized, 1);
    game.Poll({});
    game.PollHolding(scan::kF11);
    HandleSystemKeys();
    // The three presses lead from full screen to a window, to a maximised window and back to a
    // normal one at rate 1.0.
    EXPECT_EQ(WindowMaximized, 0);
    EXPECT_EQ(platform::WindowSizeRate(), 1.0);
}

TEST(SystemKeys, AWindowsKeyBringsTheFullScreenBackOnceTheWindowIsActive) {
    GameWindowScope game;
    WindowModeFlag = 0;
    // Cleared first, so that the 1 checked at the end can only come from the return to full
    // screen.
    ShellState.TileImageReloadPending = 0;
    game.PollHolding(scan::kLeftWindows);
    HandleSystemKeys();
    EXPECT_EQ(WindowsKeyFlag, 1);
    platform::InputFrame inactive;
    inactive.active = false;
    // While the window is inactive the flag stays at 1 and the restore keeps waiting. A default
    // frame is active, so the later empty poll lets it happen.
    game.Poll(inactive);
    HandleSystemKeys();
    EXPECT_EQ(WindowsKeyFlag, 1);
    game.Poll({});
    HandleSystemKeys();
    EXPECT_EQ(WindowsKeyFlag, 0);
    EXPECT_EQ(ShellState.TileImageReloadPending, 1);
}

TEST(SystemKeys, PrintScreenSavesTheScreenAsPngAndWaitsForTheNotice) {
    GameWindowScope game(320, 240);
    platform::PixelBuffer& back = platform::BackBuffer();
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x) back.At(x, y) = platform::RgbColour(x % 256, y % 256, 128);
    // A copy is needed because the notice is drawn into the same back buffer.
    platform::PixelBuffer shown = back;
    game.PollHolding(scan::kPrintScreen);
    // The first waiting frame has no key, so the notice must stay up until the second one brings
    // the decide key. The empty queue afterwards shows that both were read.
    platform::QueueInputFrame({});
    platform::QueueInputFrame(Decide());
    HandleSystemKeys();
    EXPECT_EQ(platform::QueuedInputFrames(), 0u);
    std::vector<std::string> shots = Screenshots(game.folder.Path());
    ASSERT_EQ(shots.size(), 1u);
    std::optional<platform::PixelBuffer> saved = platform::LoadPng(game.folder / shots[0]);
    ASSERT_TRUE(saved);
    // The file equals the screen as it was before the call, so the notice is not part of the
    // picture.
    EXPECT_EQ(saved->pixels, shown.pixels);
    // The notice band lies over the screen until the next frame is drawn.
    EXPECT_NE(platform::BackBuffer().At(5, 120), shown.At(5, 120));
    // Row 20 lies outside the band, while row 120, the middle of the 240 rows, lies under it.
    EXPECT_EQ(platform::BackBuffer().At(5, 20), shown.At(5, 20));
    EXPECT_EQ(ShellState.InfoDisplayMode, kInfoRestoreTitle);
}

TEST(SystemKeys, AHeldPrintScreenTakesOneShotPerConfirmedNotice) {
    GameWindowScope game(320, 240);
    TestPlay = 1;
    for (int frame = 0; frame < 2; ++frame) {
        game.PollHolding(scan::kPrintScreen);
        platform::QueueInputFrame(platform::InputFrame{}.Hold(scan::kPrintScreen));
        // Escape closes the notice as the decide key does. The frame before it holds only
        // PrintScreen, which must not confirm.
        platform::QueueInputFrame(platform::InputFrame{}.Hold(scan::kPrintScreen).Hold(scan::kEscape));
        HandleSystemKeys();
        // In test play the title goes back to the frame rate display, not to the plain title as in
        // normal play.
        EXPECT_EQ(ShellState.InfoDisplayMode, kInfoFpsTitleAfterShot);
    }
    // Two shots in the same second keep both files.
    EXPECT_EQ(Screenshots(game.folder.Path()).size(), 2u);
}

TEST(SystemKeys, F12InsideTheScreenshotWaitResetsOnceAndTakesNoSecondShot) {
    GameWindowScope game(320, 240);
    game.PollHolding(scan::kPrintScreen);
    // PrintScreen stays held while F12 is pressed inside the notice's wait.
    platform::QueueInputFrame(platform::InputFrame{}.Hold(scan::kPrintScreen));
    platform::QueueInputFrame(platform::InputFrame{}.Hold(scan::kPrintScreen).Hold(scan::kF12));
    // Five spare frames show how much input is read. The wait takes the two frames before them, so
    // a nested handler that polled for itself would leave fewer than five.
    for (int i = 0; i < 5; ++i) platform::QueueInputFrame(platform::InputFrame{}.Hold(scan::kPrintScreen).Hold(scan::kF12));
    HandleSystemKeys();
    EXPECT_EQ(Screenshots(game.folder.Path()).size(), 1u);
    EXPECT_EQ(ShellState.SceneState, kSceneTitle);
    EXPECT_EQ(F12ResetFlag, 1);
    // The nested call took nothing more from the input than the wait did.
    EXPECT_EQ(platform::QueuedInputFrames(), 5u);
}

TEST(SystemKeys, ClosingTheWindowDuringTheScreenshotNoticeEndsTheGame) {
    GameWindowScope game(320, 240);
    game.PollHolding(scan::kPrintScreen);
    // No decide frame is queued, so only the simulated closing of the window can end the wait.
    platform::QuitAfterPumps(4);
    HandleSystemKeys();
    // The simulated quit is switched off again before the checks, to keep it out of later tests.
    platform::QuitAfterPumps(0);
    EXPECT_EQ(ShellState.SceneState, kSceneEnd);
    EXPECT_EQ(ShellState.FrameCommandCount, kFrameCommandLimit);
}

TEST(SystemKeys, ScreenshotNamesCarryTheLocalTimeAndANumberWhileTaken) {
    GameWindowScope game;
    std::tm time{};
    time.tm_year = 2024 - 1900;
    // Months in std::tm count from 0, so 2 is March and the name carries 0309.
    time.tm_mon = 2;
    time.tm_mday = 9;
    time.tm_hour = 7;
    time.tm_min = 5;
    time.tm_sec = 3;
    std::string first = ScreenshotPath(time);
    EXPECT_EQ(first, game.folder / "ScreenShot_2024_0309_07_05_03.png");
    game.folder.Write("ScreenShot_2024_0309_07_05_03.png", "x");
    // The number is chosen by looking at the files on disk and starts at 2. Each file must
    // therefore exist before the next name is asked for.
    EXPECT_EQ(ScreenshotPath(time), game.folder / "ScreenShot_2024_0309_07_05_03_2.png");
    game.folder.Write("ScreenShot_2024_0309_07_05_03_2.png", "x");
    EXPECT_EQ(ScreenshotPath(time), game.folder / "ScreenShot_2024_0309_07_05_03_3.png");
}

// The window's client size as SDL sees it once the X server has answered with `expected` (or the
// real-time deadline has passed: then what it is).
std::pair<int, int> SettledWindowSize(std::pair<int, int> expected) {
    std::pair<int, int> size;
    // Pumping messages between the checks lets SDL take in the X server's answer; without it the
    // size could stay the old one.
    testsupport::WaitUntil(
        [&] {
            platform::GetWindowSize(size.first, size.second);
            return size == expected;
        },
        [] { platform::PumpMessages(); }, std::chrono::milliseconds(10));
    return size;
}

// The window's position likewise.
std::pair<int, int> SettledWindowPosition(std::pair<int, int> expected) {
    std::pair<int, int> position;
    testsupport::WaitUntil(
        [&] {
            platform::GetWindowPosition(position.first, position.second);
            return position == expected;
        },
        [] { platform::PumpMessages(); }, std::chrono::milliseconds(10));
    return position;
}

TEST(SystemKeysUnderXvfb, F4StepsARealWindowThroughItsSizesAndBackWhereItStood) {
    // A 640 x 480 game on a 1920 x 1080 screen: x 1, x 2 (1280 x 960 fits), maximised (x 3 would
    // need 1920 x 1440), then x 1 again where it stood before.
    if (!testsupport::XvfbSession::Available()) GTEST_SKIP() << "Xvfb is missing";
    // The session comes before the window scope, because the window has to open on this display.
    testsupport::XvfbSession session("1920x1080x24");
    ASSERT_FALSE(session.Display().empty()) << "Xvfb did not start";
    GameWindowScope game(640, 480);
    using Size = std::pair<int, int>;
    using Position = std::pair<int, int>;
    EXPECT_EQ(SettledWindowSize({640, 480}), Size(640, 480));
    std::vector<int> maximised;
    const auto press = [&] {
        game.PollHolding(scan::kF4);
        HandleSystemKeys();
        game.Poll({});
        maximised.push_back(WindowMaximized);
    };
    platform::SetWindowPosition(200, 100);
    // The move must have arrived before F4 is pressed, since the press remembers where the window
    // stands.
    EXPECT_EQ(SettledWindowPosition({200, 100}), Position(200, 100));
    press();
    EXPECT_EQ(SettledWindowSize({1280, 960}), Size(1280, 960));
    // Without a window manager nothing maximises the window; the request went out. A window
    // manager would move it to the corner of the screen: the test does that.
    press();
    platform::SetWindowPosition(0, 0);
    EXPECT_EQ(SettledWindowPosition({0, 0}), Position(0, 0));
    press();
    EXPECT_EQ(SettledWindowSize({640, 480}), Size(640, 480));
    EXPECT_EQ(SettledWindowPosition({200, 100}), Position(200, 100)) << "not back where it stood";
    // Only the second press reports a maximised window: x 3 does not fit this screen, so the steps
    // are x 2, maximised and x 1.
    EXPECT_EQ(maximised, (std::vector<int>{0, 1, 0}));
}

}  // namespace

namespace {

// The restore after a window-mode change loads the pictures' images anew, after one after a
// screen-mode change reloads them into their handles.
TEST(SystemKeys, TheRestoreCallbacksBringThePicturesImagesBack) {
    testsupport::PictureWorld world;
    // The image is 32 x 16 with cells of 16 x 16. Shown as 2 columns by 1 row, it gives the two
    // pattern images counted below.
    world.WriteGrid("Picture/a.png", 32, 16, 16, 16);
    Picture& p = world.ShowImage(1, "Picture\\a.png", 2, 1, 0, 0);
    // The handle is copied by value, because the restore may write a new one into the same
    // picture.
    const int32_t before = p.graph;
    RestoreAfterScreenModeChange();
    EXPECT_EQ(world.At(1).graph, before);
    RestoreAfterWindowModeChange();
    EXPECT_NE(world.At(1).graph, before);
    EXPECT_TRUE(platform::IsImage(world.At(1).graph));
    // The old handle no longer names an image, so the reload released it and did not leave it
    // beside the new one.
    EXPECT_FALSE(platform::IsImage(before));
    EXPECT_EQ(world.At(1).patternGraphs.size(), 2u);
    // The mask is a global too, so it goes back to its starting state for the tests that follow.
    ScreenMask = MaskScreen();
}

}  // namespace
