/*
 * Runs tables of input through the start-up helpers. A command line is cut into tokens by
 * SplitCommandLine, and ReadCommandLineTokens then looks in them for test play and the data
 * folder. ChooseScreen has no arguments: it reads the global basic settings and writes the global
 * screen size, scale, tile size and frame time factor, so its test sets the inputs before a call
 * and puts the globals back at the end.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/basic_settings.h"

namespace {

TEST(Startup, CommandLineTokens) {
    struct Case {
        std::string line;
        int testPlay;
        std::string dataFolder;
    };
    std::string fortyBlanks;
    // Forty one-letter tokens take the first 40 places, which makes Test_Of_Main the 41st.
    for (int i = 0; i < 40; ++i) fortyBlanks += "x ";
    const Case cases[] = {
        {"", 0, "Data/"},
        {"Test_Of_Main", 1, "Data/"},
        {"  -f   Game2  Test_Of_Main ", 1, "Game2/"},
        {"Test_Of_Main -f", 1, "Data/"},                     // "-f" without a folder is ignored
        {"-f /games/data", 0, "/games/data/"},               // an absolute folder as it is
        {"-f Test_Of_Main", 0, "Test_Of_Main/"},             // the folder token is skipped
        {fortyBlanks + "Test_Of_Main -f Late", 0, "Data/"},  // beyond the 40th: not looked at
    };
    for (const Case& c : cases) {
        // The caller supplies the defaults. The reader writes only what a token asks for, so an
        // empty line leaves 0 and "Data/" as they are.
        int testPlay = 0;
        std::string dataFolder = "Data/";
        ReadCommandLineTokens(SplitCommandLine(c.line), testPlay, dataFolder);
        EXPECT_EQ(testPlay, c.testPlay) << c.line;
        EXPECT_EQ(dataFolder, c.dataFolder) << c.line;
    }
}

TEST(Startup, TokensAreLimitedInNumberAndLength) {
    std::string line(300, 'a');
    for (int i = 0; i < 60; ++i) line += " t";
    std::vector<std::string> tokens = SplitCommandLine(line);
    // The line holds 61 tokens, one of 300 letters and 60 of one letter. The list stops at 50 and
    // the long token is cut to 255.
    ASSERT_EQ(tokens.size(), 50u);
    EXPECT_EQ(tokens[0].size(), 255u);
}

TEST(Startup, ScreenAndFrameTimeFromTheBasicSettings) {
    struct Case {
        int width, height, freeSize, scale, fps, tile;
        int screenScale, screenWidth, screenHeight, factor, tileSize;
    };
    const Case cases[] = {
        {640, 480, 0, 1, 60, 32, 1, 640, 480, 1, 32},
        {320, 240, 1, 1, 60, 16, 2, 640, 480, 1, 16},    // a free-size 320 x 240 game doubles
        {320, 240, 0, 1, 60, 48, 1, 320, 240, 1, 48},    // without free size it does not
        {640, 480, 0, 3, 60, 40, 3, 1920, 1440, 1, 40},  // byte setting 32 scales
        {640, 480, 0, 0, 60, 24, 1, 640, 480, 1, 32},    // scale 0 counts as 1; tile 24 keeps 32
        {640, 480, 0, -2, 60, 32, 1, 640, 480, 1, 32},   // and so does a negative scale
        {640, 480, 0, 1, 30, 32, 1, 640, 480, 2, 32},    // 30 fps: two 60 Hz steps a frame
        {640, 480, 0, 1, 45, 32, 1, 640, 480, 1, 32},    // 60 / 45 = 1
        {640, 480, 0, 1, 0, 32, 1, 640, 480, 60, 32},    // a setting below 1 counts as 1
        {640, 480, 0, 1, -5, 32, 1, 640, 480, 60, 32},
        {640, 480, 0, 1, 120, 32, 1, 640, 480, 1, 32},  // above 60 the quotient 0 becomes 1
    };
    for (const Case& c : cases) {
        TheBasicSettings = BasicSettings();
        TheBasicSettings.wordSettings[BasicSettings::kWordScreenWidth] = static_cast<int16_t>(c.width);
        TheBasicSettings.wordSettings[BasicSettings::kWordScreenHeight] = static_cast<int16_t>(c.height);
        TheBasicSettings.byteSettings[BasicSettings::kByteFreeScreenSize] = static_cast<int8_t>(c.freeSize);
        TheBasicSettings.byteSettings[BasicSettings::kByteScreenScale] = static_cast<int8_t>(c.scale);
        TheBasicSettings.byteSettings[BasicSettings::kByteFramesPerSecond] = static_cast<int8_t>(c.fps);
        TheBasicSettings.byteSettings[BasicSettings::kByteTileSize] = static_cast<int8_t>(c.tile);
        // A tile size that is not accepted keeps the value already there. Without this line the
        // row with tile 24 would still hold the 40 of the row before it.
        TileSize = 32;
        ChooseScreen();
        EXPECT_EQ(ScreenScale, c.screenScale) << c.scale << " " << c.fps;
        EXPECT_EQ(ScreenWidth, c.screenWidth) << c.scale << " " << c.fps;
        EXPECT_EQ(ScreenHeight, c.screenHeight) << c.scale << " " << c.fps;
        EXPECT_EQ(FrameTimeFactor, c.factor) << c.fps;
        EXPECT_EQ(TileSize, c.tileSize) << c.tile;
    }
    // These globals outlive the test, so the next one must find the usual 640 x 480 screen again.
    TheBasicSettings = BasicSettings();
    TileSize = 32;
    ScreenScale = 1;
    ScreenWidth = 640;
    ScreenHeight = 480;
    FrameTimeFactor = 1;
}

}  // namespace
