#include "shell/error_popup.h"

#include <string>

#include <gtest/gtest.h>

#include "data/paths.h"
#include "shell/debug_log_window.h"
#include "shell/shell_state.h"
#include "support/temp_folder.h"

namespace {

// A game folder as BasePath, a running game, and an empty error log.
class PopupGame {
public:
    PopupGame() {
        savedBase_ = BasePath;
        BasePath = folder.Path() + "/";
        ShellState = decltype(ShellState)();
        ShellState.SceneState = kSceneRunning;
        DebugLogText.clear();
        ErrorPopupHistory().clear();
    }
    ~PopupGame() {
        BasePath = savedBase_;
        ShellState = decltype(ShellState)();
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
