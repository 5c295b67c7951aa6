// Runs tools/frame_runner as built on the demo game that tools/demo_game writes, and reads its
// report: the pictures of chosen frames and the variable store as JSON.
//
// The demo's picture gallery is compared with tests/golden/demo_pictures.png (support/golden.h):
// after a change to the demo that shows in that frame, run this test with GAME_UPDATE_GOLDENS=1
// and look at the new file before committing it.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/png_file.h"
#include "support/game_folder_writer.h"
#include "support/golden.h"
#include "support/records_writer.h"
#include "support/temp_folder.h"
#include "support/tool_runner.h"

namespace {

using testsupport::JsonNumberArray;
using testsupport::ShellQuoted;
using testsupport::TempFolder;

class FrameRunner : public ::testing::Test {
protected:
    int Run(const std::string& arguments) {
        return testsupport::RunShellCommand(ShellQuoted(GAME_FRAME_RUNNER) + " " + arguments);
    }

    // The demo game, written on first use.
    std::string Demo() {
        if (!demoWritten) {
            EXPECT_EQ(
                testsupport::RunShellCommand(ShellQuoted(GAME_BUILD_DEMO_GAME) + " " + ShellQuoted(game / "demo")), 0);
            demoWritten = true;
        }
        return ShellQuoted(game / "demo");
    }

    TempFolder game;
    bool demoWritten = false;
};

TEST_F(FrameRunner, PlaysTheDemoGameAndReportsItsVariablesAndFrames) {
    game.Write("input.txt", "# the player walks down a little, then confirms\n5-8 Down\n12 Enter Z\n");
    ASSERT_EQ(Run("--input " + ShellQuoted(game / "input.txt") + " --shot 3 --shot 40 --out " +
                  ShellQuoted(game / "out") + " " + Demo() + " 40"),
              0);
    const std::string json = testsupport::ReadFileText(game / "out/variables.json");
    ASSERT_FALSE(json.empty());
    EXPECT_NE(json.find("\"frames\": 40"), std::string::npos);

    // The demo's autorun event counted in its loop, branched on the count, called two common
    // events for their return values and jumped over a command.
    const std::vector<long> normal = JsonNumberArray(json, "normal");
    ASSERT_EQ(normal.size(), 20u) << json;
    EXPECT_EQ(normal[2], 10);
    EXPECT_EQ(normal[3], 6);
    EXPECT_EQ(normal[4], 4);
    EXPECT_EQ(normal[5], 20);
    EXPECT_EQ(normal[6], 0);
    EXPECT_NE(json.find("\"strings\": [\"Hello\"]"), std::string::npos) << json;
    // The parallel ticker runs once the map is set up with its runners (the map transfer does
    // that): then it has ticked three times and switched itself off; before, nothing ticked.
    const bool ticked = normal[0] == 2 && normal[10] == 3;
    const bool mapNotSetUp = normal[0] == 1 && normal[10] == 0;
    EXPECT_TRUE(ticked || mapNotSetUp) << normal[0] << " " << normal[10];

    EXPECT_EQ(JsonNumberArray(json, "system").size(), 147u);
    EXPECT_NE(json.find("\"systemStrings\": {\"1\": "), std::string::npos);
    EXPECT_NE(json.find(", \"71\": "), std::string::npos);

    for (const char* shot : {"out/frame_00003.png", "out/frame_00040.png"}) {
        std::optional<platform::PixelBuffer> picture = platform::LoadPng(game / shot);
        ASSERT_TRUE(picture.has_value()) << shot;
        EXPECT_EQ(picture->width, 640);
        EXPECT_EQ(picture->height, 480);
    }
}

TEST_F(FrameRunner, WalksTheDemoGameIntoTheGreeterAndThroughTheDoor) {
    // The demo opens with events the player waits for, the villager's greeting and question among
    // them: the decide key every ten frames answers them. Then the player walks right into the
    // greeter, who chimes and greets (the decide key, now and then, closes what he says), and
    // left to the door at the map's edge, which leads to the ring road.
    std::string script;
    for (int frame = 10; frame <= 400; frame += 10) script += std::to_string(frame) + " Enter\n";
    script += "420-550 Right\n";
    for (int frame = 551; frame <= 720; ++frame)
        script += std::to_string(frame) + (frame % 10 == 0 ? " Left Enter\n" : " Left\n");
    game.Write("walk.txt", script);
    ASSERT_EQ(Run("--input " + ShellQuoted(game / "walk.txt") + " --out " + ShellQuoted(game / "out") + " " + Demo() +
                  " 800"),
              0);
    const std::vector<long> normal = JsonNumberArray(testsupport::ReadFileText(game / "out/variables.json"), "normal");
    ASSERT_GE(normal.size(), 18u);
    EXPECT_EQ(normal[15], 1) << "the greeter talked";
    EXPECT_EQ(normal[17], 1) << "the ring road was reached";
}

TEST_F(FrameRunner, TheVillagerOfTheDemoTalksAndBranchesOnTheAnswer) {
    // Once the dusk has fallen a villager greets the player, then asks where to go. A key every
    // ten frames answers whenever the windows are ready: the decide key closes the greeting and
    // takes the first answer; the cancel key closes it too and takes the answer of the cancel
    // setting, the third.
    struct Case {
        const char* key;
        long answer;
    };
    for (const Case& c : {Case{"Enter", 1}, Case{"X", 3}}) {
        std::string script;
        for (int frame = 10; frame < 400; frame += 10) script += std::to_string(frame) + " " + c.key + "\n";
        game.Write("talk.txt", script);
        ASSERT_EQ(Run("--input " + ShellQuoted(game / "talk.txt") + " --out " + ShellQuoted(game / "talk") + " " +
                      Demo() + " 400"),
                  0);
        const std::string json = testsupport::ReadFileText(game / "talk/variables.json");
        const std::vector<long> normal = JsonNumberArray(json, "normal");
        ASSERT_EQ(normal.size(), 20u) << json;
        EXPECT_EQ(normal[11], c.answer) << c.key;
        EXPECT_EQ(normal[12], 1) << c.key;
        // No message is open any more (system variable 12).
        const std::vector<long> system = JsonNumberArray(json, "system");
        ASSERT_GT(system.size(), 12u);
        EXPECT_EQ(system[12], 0) << c.key;
    }
}

TEST_F(FrameRunner, ShowsTheDemoPicturesInTheirFourBandsWithTheirForms) {
    // No key: the villager's greeting stays open. At frame 100 it stands complete in its window
    // (the system's window image, laid behind it as a picture), below the slide's last moments.
    // At frame 175 the gallery stands above it: the panels of the four bands lie behind the cliff,
    // under the greeter and the tree top, over the cliff, and over the nine-part frame; beside
    // them the movie halfway through a pulse, the image by corners with its hue turned, the frame
    // fading out of its gold flash and the coloured text. A fixed seed keeps the walkers' random
    // steps the same on every run.
    ASSERT_EQ(Run("--seed 7 --shot 100 --shot 175 --out " + ShellQuoted(game / "gallery") + " " + Demo() + " 175"), 0);
    std::optional<platform::PixelBuffer> message = platform::LoadPng(game / "gallery/frame_00100.png");
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(testsupport::MatchesGolden(*message, "demo_first_message"));
    std::optional<platform::PixelBuffer> gallery = platform::LoadPng(game / "gallery/frame_00175.png");
    ASSERT_TRUE(gallery.has_value());
    EXPECT_TRUE(testsupport::MatchesGolden(*gallery, "demo_pictures"));
}

TEST_F(FrameRunner, NamesTheDigitKeysByTheirDigitsAndScanCodesInAFormOfTheirOwn) {
    // A game whose parallel common event asks, in each frame, whether each of four keyboard keys
    // is held (100 + its scan code) and keeps the answer in a normal variable: the code while the
    // key is held, else 0. The input file holds three keys through every frame.
    struct Key {
        const char* name;
        int32_t scanCode;
        bool held;
    };
    // The digit 7 above the letters (not the 6 to its left), the 7 of the number pad, and A by
    // its scan code.
    const Key keys[] = {{"7", 8, true}, {"Num7", 71, true}, {"6", 7, false}, {"scan:30", 30, true}};
    constexpr int32_t kKeyInput = 123;
    constexpr int32_t kNormal0 = 2000000;
    constexpr int32_t kOneKeyOfTheKeyboard = (1 << 8) | 0x1000;
    constexpr uint8_t kParallelAlways = 0x03;
    std::vector<EventCommand> commands;
    for (size_t k = 0; k < std::size(keys); ++k)
        commands.push_back(testsupport::Command(
            kKeyInput, {kNormal0 + static_cast<int32_t>(k), kOneKeyOfTheKeyboard, 100 + keys[k].scanCode}));
    commands.push_back(testsupport::Command(0));
    testsupport::CommonEventEntry reader = testsupport::CommonEvent("Key reader", commands);
    reader.record.trigger = kParallelAlways;
    testsupport::GameFolderContent content;
    content.normalVariables = static_cast<int>(std::size(keys));
    content.commonEvents.push_back(reader.record);
    ASSERT_TRUE(testsupport::WriteGameFolder(game / "keys", content));

    game.Write("keys.txt", "1-4 7 Num7 scan:30\n");
    ASSERT_EQ(Run("--input " + ShellQuoted(game / "keys.txt") + " --out " + ShellQuoted(game / "held") + " " +
                  ShellQuoted(game / "keys") + " 4"),
              0);
    const std::vector<long> normal = JsonNumberArray(testsupport::ReadFileText(game / "held/variables.json"), "normal");
    ASSERT_EQ(normal.size(), std::size(keys));
    for (size_t k = 0; k < std::size(keys); ++k)
        EXPECT_EQ(normal[k], keys[k].held ? 100 + keys[k].scanCode : 0) << keys[k].name;
}

TEST_F(FrameRunner, RefusesBadArgumentsAndInputScripts) {
    EXPECT_EQ(Run(Demo()), 2);
    EXPECT_EQ(Run(Demo() + " 0"), 2);
    EXPECT_EQ(Run("--shot x " + Demo() + " 5"), 2);
    EXPECT_EQ(Run("--seed 0 " + Demo() + " 5"), 2);
    // A bare number names no key (scan codes have their own form), nor does a scan code past 255.
    for (const char* script : {"5 Nokey\n", "9-3 Down\n", "Down\n", "4\n", "5 28\n", "5 scan:256\n"}) {
        game.Write("bad.txt", script);
        EXPECT_EQ(Run("--input " + ShellQuoted(game / "bad.txt") + " --out " + ShellQuoted(game / "out") + " " +
                      Demo() + " 5"),
                  1)
            << script;
    }
    // A folder without a game: the game does not run and the tool says so.
    EXPECT_EQ(Run("--out " + ShellQuoted(game / "out") + " " + ShellQuoted(game / "nothing") + " 5"), 1);
}

}  // namespace
