#include "shell/error_popup.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/paths.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/input_keymap.h"
#include "platform/window.h"
#include "services/debug_log_window.h"
#include "services/input_state.h"
#include "services/sound_manager.h"
#include "shell/system_keys.h"
#include "state/shell_state.h"
#include "support/game_folder_writer.h"
#include "support/golden.h"
#include "support/in_process_game.h"
#include "support/records_writer.h"
#include "support/temp_folder.h"

namespace {

// A game folder as BasePath, a running game, and an empty error log.
class PopupGame {
public:
    PopupGame() {
        savedBase_ = BasePath;
        BasePath = folder.Path() + "/";
        ShellState = decltype(ShellState)();
        SoundManager::ResetPassState();
        ShellState.SceneState = kSceneRunning;
        DebugLogText.clear();
        ErrorPopupHistory().clear();
    }
    ~PopupGame() {
        BasePath = savedBase_;
        ShellState = decltype(ShellState)();
        SoundManager::ResetPassState();
        ErrorPopupHistory().clear();
    }
    std::string Log() const { return testsupport::ReadFileText(folder / "Game_ErrorLog.txt"); }

    testsupport::TempFolder folder;

private:
    std::string savedBase_;
};

TEST(ErrorPopup, LogsTheLinesWithoutTheProgramFolder) {
    PopupGame game;
    std::string base = BasePath;
    ShowErrorPopup(false, "Image " + base + "Data/a.png was not found", base + "Data/b.png", "x " + base);
    // Line 1 loses everything up to the folder; lines 2 and 3 only a folder at their start.
    EXPECT_EQ(game.Log(), "Data/a.png was not found\r\nData/b.png\r\nx " + base + "\r\n--------------------\r\n");
    EXPECT_EQ(ShellState.lastErrorText, "Data/a.png was not found\nData/b.png\nx " + base);
    EXPECT_NE(DebugLogText.find(" -->["), std::string::npos);
    // Without a display and without scripted input the popup goes on at once; the game runs on.
    EXPECT_EQ(ShellState.SceneState, kSceneRunning);
}

TEST(ErrorPopup, TheRecordOfPopupsKeepsOnlyTheLatest) {
    // A game that raises an error every frame for hours must not grow it without end.
    PopupGame game;
    ShellState.SceneState = -1;  // nothing shown or logged: only the record
    ErrorPopupHistory().clear();
    for (size_t i = 0; i < kPopupHistoryLimit + 5; ++i) ShowErrorPopup(false, std::to_string(i), "", "");
    ASSERT_EQ(ErrorPopupHistory().size(), kPopupHistoryLimit);
    EXPECT_EQ(ErrorPopupHistory().front(), "5\n\n");
    EXPECT_EQ(ErrorPopupHistory().back(), std::to_string(kPopupHistoryLimit + 4) + "\n\n");
    ErrorPopupHistory().clear();
}

TEST(ErrorPopup, ShowsAndLogsNothingWhileTheGameStateIsRebuilt) {
    struct Case {
        int sceneState;
        int reloadPending;
    };
    for (Case c : {Case{0, 0}, Case{-1, 0}, Case{1, 1}}) {
        PopupGame game;
        ShellState.SceneState = c.sceneState;
        ShellState.StateReloadPending = static_cast<uint8_t>(c.reloadPending);
        ShowErrorPopup(false, "one", "two", "three");
        EXPECT_EQ(game.Log(), "") << c.sceneState << " " << c.reloadPending;
        EXPECT_TRUE(ShellState.lastErrorText.empty());
        // Callers' tests still see the request.
        ASSERT_EQ(ErrorPopupHistory().size(), 1u);
        EXPECT_EQ(ErrorPopupHistory()[0], "one\ntwo\nthree");
    }
}

// The popup over an open (headless) window with scripted input.
class PopupWindow {
public:
    PopupWindow() {
        platform::OpenWindow(640, 480, 32);
        platform::SetDrawTarget(platform::kBackBufferTarget);
        platform::BackBuffer().Fill(platform::RgbColour(0, 0, 0));
        platform::StartScriptedInput();
        clock_ = std::make_shared<platform::VirtualClock>(0, 5);
        platform::SetClock(clock_);
    }
    ~PopupWindow() {
        platform::SetClock(nullptr);
        platform::StopScriptedInput();
        platform::CloseWindow();
    }

private:
    std::shared_ptr<platform::VirtualClock> clock_;
};

TEST(ErrorPopup, DrawsItsBandAndWaitsForTheDecideKey) {
    PopupGame game;
    PopupWindow window;
    // Two polls without a key, then the decide key (Z) is pressed.
    platform::QueueInputFrame(platform::InputFrame{});
    platform::QueueInputFrame(platform::InputFrame{});
    platform::QueueInputFrame(platform::InputFrame{}.Hold(platform::scan::kZ));
    ShowErrorPopup(false, "one", "two", "three");
    EXPECT_EQ(platform::QueuedInputFrames(), 0u);
    EXPECT_EQ(ShellState.SceneState, kSceneRunning);
    // The translucent dark green band from y 192 to 288 over the black screen.
    EXPECT_EQ(platform::BackBuffer().At(5, 191), platform::RgbColour(0, 0, 0));
    uint32_t band = platform::BackBuffer().At(5, 250);
    EXPECT_EQ((band >> 16) & 0xFF, 0u);
    EXPECT_EQ((band >> 8) & 0xFF, 50u * 240 / 255);
}

TEST(ErrorPopup, DrawsItsLinesInThePopupFont) {
    PopupGame game;
    PopupWindow window;
    platform::QueueInputFrame(platform::InputFrame{}.Hold(platform::scan::kZ));
    ShowErrorPopup(false, "【DBアクセスエラー】 Type 3 does not exist", "処理地点:【マップEv 2 行 14 】", "third line");
    EXPECT_TRUE(testsupport::MatchesGolden(platform::BackBuffer(), "shell_error_popup"));
}

TEST(ErrorPopup, HoldingTheDecideKeyClosesItAfterElevenPolls) {
    PopupGame game;
    PopupWindow window;
    // Held from before the popup opened: no new press, so only the held count closes it.
    platform::SetInputFrame(platform::InputFrame{}.Hold(platform::scan::kZ));
    TheInputState.Poll();
    for (int i = 0; i < 20; ++i) platform::QueueInputFrame(platform::InputFrame{}.Hold(platform::scan::kZ));
    ShowErrorPopup(false, "one", "", "");
    EXPECT_EQ(platform::QueuedInputFrames(), 20u - (kPopupHeldPollsToClose + 1));
}

TEST(ErrorPopup, F12ClosesItAndGoesBackToTheTitle) {
    PopupGame game;
    PopupWindow window;
    platform::QueueInputFrame(platform::InputFrame{});
    platform::QueueInputFrame(platform::InputFrame{}.Hold(platform::scan::kF12));
    ShowErrorPopup(false, "one", "", "");
    EXPECT_EQ(platform::QueuedInputFrames(), 0u);
    // The reset hotkey ran: the frame loop returns to the outer loop, which starts a new game.
    EXPECT_EQ(ShellState.SceneState, kSceneTitle);
    EXPECT_EQ(ShellState.StateReloadPending, 1);
    EXPECT_EQ(F12ResetFlag, 1);
    F12ResetFlag = 0;
}

TEST(ErrorPopup, ClosingTheWindowWhileItWaitsEndsTheGame) {
    PopupGame game;
    PopupWindow window;
    platform::QuitAfterPumps(6);
    ShowErrorPopup(false, "one", "", "");
    EXPECT_EQ(ShellState.SceneState, kSceneEnd);
    EXPECT_EQ(ShellState.FrameCommandCount, kFrameCommandLimit);
    platform::QuitAfterPumps(0);
}

TEST(ErrorPopup, AScriptWithNothingLeftToPressTakesTheDefaultAnswer) {
    // A scripted run (the frame runner) sets one frame's keys at a time and queues nothing: the
    // popup must not wait for good.
    PopupGame game;
    PopupWindow window;
    platform::SetInputFrame(platform::InputFrame{});
    ShowErrorPopup(false, "one", "", "");
    EXPECT_EQ(ShellState.SceneState, kSceneRunning);
}

// The input frames of one way of answering a popup, for a game whose event on the player's cell
// reports an error when the decide key starts it: the first frame's Enter starts it.
struct PopupAnswer {
    const char* what;
    std::vector<platform::InputFrame> frames;
};

std::vector<platform::InputFrame> Frames(std::initializer_list<std::pair<int, platform::InputFrame>> runs) {
    std::vector<platform::InputFrame> frames;
    for (const auto& [count, frame] : runs) frames.insert(frames.end(), static_cast<size_t>(count), frame);
    return frames;
}

TEST(ErrorPopup, ThePressThatClosesItIsUsedUpAndStartsNothingAgain) {
    const platform::InputFrame none;
    const platform::InputFrame enter = platform::InputFrame{}.Hold(platform::scan::kEnter);
    platform::InputFrame click;
    click.mouseX = click.mouseY = 10;
    click.mouseButtons = platform::kMouseLeft;
    const PopupAnswer answers[] = {
        {"a tap", Frames({{1, enter}, {3, none}, {1, enter}, {20, none}})},
        {"a held press", Frames({{30, enter}, {5, none}})},
        {"a tap held on", Frames({{1, enter}, {3, none}, {20, enter}, {5, none}})},
        {"a click", Frames({{1, enter}, {3, none}, {1, click}, {20, none}})},
    };
    for (const PopupAnswer& answer : answers) {
        // The save stone of a game whose save folder cannot be written: every save reports.
        testsupport::GameFolderContent content;
        content.mapEvents.push_back(testsupport::Event(
            1, content.startX, content.startY,
            {testsupport::Page({testsupport::Command(220, {0, 1}), testsupport::Command(0)})}, "Stone"));
        testsupport::InProcessGame game(content);
        ErrorPopupHistory().clear();
        game.Run([&](int pass) {
            if (pass == 1) {
                platform::SetFileWriteFault(platform::FileWriteFault::NoPermission);
                for (const platform::InputFrame& frame : answer.frames) platform::QueueInputFrame(frame);
            }
            if (pass == 60) {
                platform::SetFileWriteFault(platform::FileWriteFault::None);
                ShellState.SceneState = kSceneEnd;
            }
        });
        platform::SetFileWriteFault(platform::FileWriteFault::None);
        std::vector<std::string> saveErrors;
        for (const std::string& popup : ErrorPopupHistory())
            if (popup.find("SaveData01.sav") != std::string::npos) saveErrors.push_back(popup);
        EXPECT_EQ(saveErrors.size(), 1u) << answer.what;
        ErrorPopupHistory().clear();
    }
}

TEST(ErrorPopup, LongLinesAreCutAtACharacterBoundary) {
    struct Case {
        std::string line;
        std::string first;
    };
    const Case cases[] = {
        {"abcdef", "abc"},
        {"abcde", "ab"},
        // Six bytes, two three-byte characters: the middle is a character boundary.
        {"\xE3\x81\x82\xE3\x81\x84", "\xE3\x81\x82"},
        // "a" + two three-byte characters: byte 3 lies inside the first character; the cut goes
        // back to its start instead of tearing it.
        {"a\xE3\x81\x82\xE3\x81\x84", "a"},
        {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", "\xE3\x81\x82"},
        {"", ""},
    };
    for (const Case& c : cases) {
        auto [first, second] = SplitPopupLine(c.line);
        EXPECT_EQ(first, c.first) << c.line;
        EXPECT_EQ(first + second, c.line);
    }
}

}  // namespace
