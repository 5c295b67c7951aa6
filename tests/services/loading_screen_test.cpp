#include "services/loading_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue/message_catalogue.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/png_file.h"
#include "platform/window.h"
#include "services/game_ini.h"
#include "support/fresh_graphics.h"
#include "support/temp_folder.h"

namespace {

TEST(LoadingScreen, RandTokensPickOneOfNNumberedFiles) {
    struct Case {
        std::string path;
        int r;
        std::string expanded;
    };
    const Case cases[] = {
        {"Data/bg<RAND3>.png", 7, "Data/bg2.png"},            // 7 mod 3 + 1
        {"Data/bg<RAND3>_<RAND2>.png", 7, "Data/bg2_2.png"},  // one r for every token
        {"Data/bg<RAND0>.png", 7, "Data/bg1.png"},            // 0 counts as 1: no remainder by zero
        {"Data/bg<RAND-4>.png", 7, "Data/bg1.png"},           // so does a negative number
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

// The loading picture drawn into a headless window, with its images in a temporary data folder.
class LoadingPicture : public ::testing::Test {
protected:
    void SetUp() override {
        savedDataFolder_ = DataFolder;
        DataFolder = folder_.Path() + "/Data/";
        folder_.MakeFolder("Data");
        TheBasicSettings = BasicSettings();
        platform::OpenWindow(64, 48, 32);
        platform::SetDrawTarget(platform::kBackBufferTarget);
        clock_ = std::make_shared<platform::VirtualClock>(0, 0);
        platform::SetClock(clock_);
    }
    void TearDown() override {
        DrawLoadingScreen(kLoadingScreenRelease);
        platform::SetClock(nullptr);
        platform::CloseWindow();
        TheBasicSettings = BasicSettings();
        DataFolder = savedDataFolder_;
    }
    void SaveImage(const std::string& name, uint32_t colour, int width, int height) {
        ASSERT_TRUE(platform::SavePng(DataFolder + name, platform::PixelBuffer(width, height, colour)));
    }
    uint32_t At(int x, int y) { return platform::BackBuffer().At(x, y); }

    testsupport::FreshGraphics graphics_;
    testsupport::TempFolder folder_;
    std::shared_ptr<platform::VirtualClock> clock_;
    std::string savedDataFolder_;
};

TEST_F(LoadingPicture, GaugeFillsFromTheLeftAndLightGaugesAdd) {
    SaveImage("Back.png", platform::RgbColour(100, 20, 20), 64, 48);
    SaveImage("Bar.png", platform::RgbColour(100, 100, 0), 40, 4);
    TheBasicSettings.stringSettings[9] = "Back.png";
    TheBasicSettings.stringSettings[10] = "<LIGHT>Bar.png";
    TheBasicSettings.wordSettings[19] = 10;
    TheBasicSettings.wordSettings[20] = 30;
    DrawLoadingScreen(kLoadingScreenLoad);
    DrawLoadingScreen(50);
    // Half the 40-pixel gauge from x 10, added to the background; the rest is background.
    EXPECT_EQ(At(10, 31), platform::RgbColour(200, 120, 20));
    EXPECT_EQ(At(29, 31), platform::RgbColour(200, 120, 20));
    EXPECT_EQ(At(30, 31), platform::RgbColour(100, 20, 20));
    EXPECT_EQ(At(10, 29), platform::RgbColour(100, 20, 20));
    // Past 100 the full gauge stays, under a fading black veil when byte setting 33 has bit 1.
    TheBasicSettings.byteSettings[33] = 2;
    DrawLoadingScreen(150);
    uint32_t veiled = At(45, 31);
    EXPECT_EQ((veiled >> 16) & 0xFF, 200u * (255 - 127) / 255);
    EXPECT_EQ(At(5, 5), platform::RgbColour(100 * (255 - 127) / 255, 20 * (255 - 127) / 255, 20 * (255 - 127) / 255));
}

TEST_F(LoadingPicture, MissingImagesAreNamedForASecondAndAHalf) {
    TheBasicSettings.stringSettings[9] = "Nowhere.png";
    int64_t before = clock_->Peek();
    DrawLoadingScreen(kLoadingScreenLoad);
    EXPECT_GE(clock_->Peek() - before, 1500000);
    // The notice is drawn in white on the cleared screen from (10, 120): below this small
    // window, so only the wait shows here; a load with every image found does not wait.
    DrawLoadingScreen(kLoadingScreenRelease);
    SaveImage("Back.png", platform::RgbColour(1, 2, 3), 8, 8);
    TheBasicSettings.stringSettings[9] = "Back.png";
    before = clock_->Peek();
    DrawLoadingScreen(kLoadingScreenLoad);
    EXPECT_LT(clock_->Peek() - before, 1000);
    DrawLoadingScreen(0);
    EXPECT_EQ(At(7, 7), platform::RgbColour(1, 2, 3));
    EXPECT_EQ(At(8, 8), platform::RgbColour(0, 0, 0));
}

}  // namespace
