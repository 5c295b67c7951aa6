// The debug-text commands: log lines with the running position, the message box and the two
// watch lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/argument_resolution.h"
#include "interpreter/commands/debug.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "pictures/picture.h"
#include "services/debug_log_window.h"
#include "support/data_file_writer.h"
#include "support/interpreter_world.h"

namespace {

using testsupport::CodePageText;
using testsupport::Plain;

constexpr int32_t kDebugText = 106;
constexpr int32_t kClearDebugText = 107;
// The world's game is in code page 932.
constexpr int kCodePage = 932;

EventCommand DebugText(const std::string& text) {
    EventCommand command = Plain(kDebugText);
    command.strings = {text};
    return command;
}

class DebugCommands : public ::testing::Test {
protected:
    void SetUp() override {
        DebugWindowOpen = 1;
        SetNumberVariable(2000001, 42);
    }
    void TearDown() override { WatchedPictures.clear(); }

    // Runs the commands as map event `mapEvent` and common event `commonEvent` until they end.
    void Run(std::vector<EventCommand> commands, int mapEvent = -1, int commonEvent = -1) {
        ASSERT_FALSE(world.RunCommands(std::move(commands), mapEvent, commonEvent).IsRunning());
    }
    // The log, as UTF-8 would write it in the game's code page.
    static std::string Log(const std::string& utf8) { return CodePageText(kCodePage, utf8); }

    testsupport::InterpreterWorld world;
};

TEST_F(DebugCommands, ATextIsLoggedWithItsPositionWhileTheWindowIsOpen) {
    Run({DebugText("count \\v[1]\nnext line"), DebugText("plain")}, 12, 7);
    EXPECT_EQ(DebugLogText, Log("count 42\r\nnext line -->[MapEv12/ｺﾓﾝ7/0行]\r\n"
                                "plain -->[MapEv12/ｺﾓﾝ7/1行]\r\n"));
    EXPECT_EQ(DebugLogChanged, 1);

    // Formatting escapes leave no control sequence in the log; the escaped backslash is one.
    DebugLogText.clear();
    Run({DebugText("\\c[2]red\\\\path")});
    EXPECT_EQ(DebugLogText, Log("red\\path -->[0行]\r\n"));

    // Closed: nothing is logged.
    DebugWindowOpen = 0;
    DebugLogText.clear();
    DebugLogChanged = 0;
    Run({DebugText("unseen")});
    EXPECT_EQ(DebugLogText, "");
    EXPECT_EQ(DebugLogChanged, 0);
}

TEST_F(DebugCommands, AMessageBoxShowsTheCompiledRestAndIsLoggedWhole) {
    testing::internal::CaptureStderr();
    Run({DebugText("MessageBox:value \\v[1]")});
    // Without a display the platform's message box writes to standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Message]\nvalue 42\n");
    EXPECT_EQ(DebugLogText, Log("MessageBox:value 42 -->[0行]\r\n"));
}

TEST_F(DebugCommands, WatchDirectivesChangeTheirListsAndSayWhatTheyWatch) {
    struct Case {
        const char* text;
        int mapEvent;
        int commonEvent;
        std::vector<int32_t> pictures;   // WatchedPictures afterwards (starting from {5})
        std::vector<int32_t> variables;  // WatchedVariables afterwards (starting from {2000004})
        const char* log;
    };
    const Case cases[] = {
        {"PictureWatch:ON=12", -1, -1, {5, 12}, {2000004}, "# 開始 ﾋﾟｸﾁｬ番号監視 12"},
        {"PictureWatch:OFF=5", -1, -1, {}, {2000004}, "# 終了 ﾋﾟｸﾁｬ番号監視 5"},
        // Neither "ON=" nor "OFF=": the picture is no longer watched.
        {"PictureWatch:5", -1, -1, {}, {2000004}, "# 終了 ﾋﾟｸﾁｬ番号監視 5"},
        // The number is compiled first and read as C's atoi reads it.
        {"PictureWatch:ON=\\v[1]0x", -1, -1, {5, 420}, {2000004}, "# 開始 ﾋﾟｸﾁｬ番号監視 420"},
        {"ValWatch:ON=2000007", -1, -1, {5}, {2000004, 2000007}, "# 開始 変数監視=> 2000007"},
        {"ValWatch:OFF=2000004", -1, -1, {5}, {}, "# 停止 変数監視=> 2000004"},
        // A number watched already is not added twice.
        {"ValWatch:ON=2000004", -1, -1, {5}, {2000004}, "# 開始 変数監視=> 2000004"},
        // Relative numbers watch the running event's own variables.
        {"ValWatch:ON=1100003", 12, -1, {5}, {2000004, 1000123}, "# 開始 変数監視=> 1000123"},
        {"ValWatch:ON=1600005", -1, 7, {5}, {2000004, 15000705}, "# 開始 変数監視=> 15000705"},
        {"ValWatch:ON=9190002", 3, -1, {5}, {2000004, 9100032}, "# 開始 変数監視=> 9100032"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WatchedPictures = {5};
        WatchedVariables = {2000004};
        DebugLogText.clear();
        Run({DebugText(c.text)}, c.mapEvent, c.commonEvent);
        EXPECT_EQ(std::vector<int32_t>(WatchedPictures.begin(), WatchedPictures.end()), c.pictures);
        EXPECT_EQ(WatchedVariables, c.variables);
        EXPECT_EQ(DebugLogText, Log(std::string(c.log) + "\r\n"));
    }
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(DebugCommands, WatchesChangeWhileTheWindowIsClosedAndNeedAMapEventForItsSelfVariables) {
    DebugWindowOpen = 0;
    Run({DebugText("PictureWatch:ON=3"), DebugText("ValWatch:ON=2000001")});
    EXPECT_EQ(WatchedPictures, (std::set<int32_t>{3}));
    EXPECT_EQ(WatchedVariables, std::vector<int32_t>{2000001});
    EXPECT_EQ(DebugLogText, "");

    // This event's self variable outside a map event: reported, and nothing is watched.
    DebugWindowOpen = 1;
    Run({DebugText("ValWatch:ON=1100003")}, -1, 4);
    EXPECT_EQ(WatchedVariables, std::vector<int32_t>{2000001});
    // (The error popup logs its own lines.)
    EXPECT_EQ(DebugLogText.find(Log("# 開始")), std::string::npos);
    const std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].substr(0, popups[0].find('\n')),
              "マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => 1100003");
}

TEST_F(DebugCommands, ClearingEmptiesTheLogOnlyWhileTheWindowIsOpen) {
    DebugLogText = "old\r\n";
    DebugWindowOpen = 0;
    Run({Plain(kClearDebugText)});
    EXPECT_EQ(DebugLogText, "old\r\n");
    DebugWindowOpen = 1;
    Run({Plain(kClearDebugText), DebugText("new")});
    EXPECT_EQ(DebugLogText, Log("new -->[1行]\r\n"));
    EXPECT_EQ(DebugLogChanged, 1);
}

}  // namespace
