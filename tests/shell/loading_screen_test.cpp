/*
 * Checks two text builders used while the game loads: the expansion of `<RANDn>` tokens in a
 * picture path, and the window title put together from a template. The title tests share a fixture
 * that fills the global settings with two name parts before a test and clears them afterwards. A
 * test adds its own template, calls UpdateWindowTitle with a stage number and reads the result
 * back from the platform layer.
 */
#include "shell/loading_screen.h"

#include <string>

#include <gtest/gtest.h>

#include "catalogue/message_catalogue.h"
#include "data/basic_settings.h"
#include "platform/window.h"
#include "shell/game_ini.h"

namespace {

TEST(LoadingScreen, RandTokensPickOneOfNNumberedFiles) {
    struct Case {
        std::string path;
        int r;
        std::string expanded;
    };
    const Case cases[] = {
        {"Data/bg<RAND3>.png", 7, "Data/bg2.png"},   // 7 mod 3 + 1
        {"Data/bg<RAND3>_<RAND2>.png", 7, "Data/bg2_2.png"},  // one r for every token
        {"Data/bg<RAND0>.png", 7, "Data/bg1.png"},   // 0 counts as 1: no remainder by zero
        {"Data/bg<RAND-4>.png", 7, "Data/bg1.png"},  // so does a negative number
        {"Data/bg<RANDx>.png", 7, "Data/bg<RANDx>.png"},
        {"Data/bg<RAND3.png", 7, "Data/bg<RAND3.png"},
        {"Data/bg.png", 7, "Data/bg.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandRandTokens(c.path, c.r), c.expanded) << c.path;
}

class WindowTitle : public ::testing::Test {
protected:
    void SetUp() override {
        TheBasicSettings = BasicSettings();
        TheBasicSettings.utf8Flag = 1;
        TheBasicSettings.stringSettings[0] = "Quest";
        TheBasicSettings.stringSettings[8] = " II";
        SystemLanguage = kLanguageJapanese;
        SoftModeFlag = 0;
    }
    void TearDown() override { TheBasicSettings = BasicSettings(); }
};

TEST_F(WindowTitle, BeforeTheWindowOpensTheTemplateLosesItsSoftModeMark) {
    // Stage -1 takes its template from slot 12, the later stages from slot 11. `<SOFT>` becomes
    // nothing here although the flag is 1, so the blank before it stays in "Quest II !".
    TheBasicSettings.stringSettings[12] = "<TITLE><TITLE_PLUS> <SOFT>!";
    SoftModeFlag = 1;
    UpdateWindowTitle(-1);
    EXPECT_EQ(platform::WindowTitle(), "Quest II !");
    // Text that is not UTF-8 takes the catalogue's template.
    TheBasicSettings.utf8Flag = 0;
    UpdateWindowTitle(-1);
    EXPECT_EQ(platform::WindowTitle(), "Quest II　 　 F4:画面変更 / F8:情報変更");
}

TEST_F(WindowTitle, LaterStagesFillTheGauge) {
    TheBasicSettings.stringSettings[11] = "<TITLE> <GUAGE>";
    // Stage 2 fills two of the four boxes. A blank follows each box, hence the one at the end.
    UpdateWindowTitle(2);
    EXPECT_EQ(platform::WindowTitle(), "Quest ■ ■ □ □ ");
    UpdateWindowTitle(4);
    EXPECT_EQ(platform::WindowTitle(), "Quest ■ ■ ■ ■ ");
    // Without a template the catalogue's text carries the gauge and the soft-mode mark.
    TheBasicSettings.stringSettings[11] = "";
    SoftModeFlag = 1;
    UpdateWindowTitle(1);
    EXPECT_EQ(platform::WindowTitle(), "起動中です、初期化処理を行っています ■ □ □ □   【ソフトウェアモード】");
}

}  // namespace
