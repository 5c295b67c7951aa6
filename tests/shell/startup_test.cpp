#include "shell/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Startup, CommandLineTokens) {
    struct Case {
        std::string line;
        int testPlay;
        std::string dataFolder;
    };
    std::string fortyBlanks;
    for (int i = 0; i < 40; ++i) fortyBlanks += "x ";
    const Case cases[] = {
        {"", 0, "Data/"},
        {"Test_Of_Main", 1, "Data/"},
        {"  -f   Game2  Test_Of_Main ", 1, "Game2/"},
        {"Test_Of_Main -f", 1, "/"},                         // "-f" as the last token gives "/"
        {"-f Test_Of_Main", 0, "Test_Of_Main/"},             // the folder token is skipped
        {fortyBlanks + "Test_Of_Main -f Late", 0, "Data/"},  // beyond the 40th: not looked at
    };
    for (const Case& c : cases) {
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
    ASSERT_EQ(tokens.size(), 50u);
    EXPECT_EQ(tokens[0].size(), 255u);
}

}  // namespace
