// The demo game that tools/demo_game writes, as a player meets it: its fog, and its save and load
// stones played with tools/frame_runner across two starts of scripts/play, whose layout step
// (scripts/prepare_play) runs before each.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pixel_buffer.h"
#include "platform/png_file.h"
#include "support/golden.h"
#include "support/temp_folder.h"
#include "support/tool_runner.h"

namespace demo_game_test {

using testsupport::JsonNumberArray;
using testsupport::ReadFileText;
using testsupport::RunShellCommand;
using testsupport::ShellQuoted;
using testsupport::TempFolder;

// The largest difference of one channel between two pixels.
int ChannelStep(uint32_t a, uint32_t b) {
    int step = 0;
    for (int shift = 0; shift < 32; shift += 8)
        step = std::max(step, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return step;
}

// The largest step between column (or row) `a` and column (or row) `b` of the image.
int LineStep(const platform::PixelBuffer& image, bool columns, int a, int b) {
    int step = 0;
    const int length = columns ? image.height : image.width;
    for (int i = 0; i < length; ++i)
        step = std::max(
            step, columns ? ChannelStep(image.At(a, i), image.At(b, i)) : ChannelStep(image.At(i, a), image.At(i, b)));
    return step;
}

TEST(DemoGame, FogTilesWithoutASeam) {
    // The fog drifts and wraps around: its last column meets its first, and its last row its
    // first. Where the image tiles without a seam, no step across the edge is larger than the
    // largest step between neighbours inside it.
    TempFolder folder;
    ASSERT_EQ(RunShellCommand(ShellQuoted(GAME_BUILD_DEMO_GAME) + " " + ShellQuoted(folder / "demo")), 0);
    std::optional<platform::PixelBuffer> fog = platform::LoadPng(folder / "demo/Data/Fog/Mist.png");
    ASSERT_TRUE(fog.has_value());
    for (bool columns : {true, false}) {
        const int lines = columns ? fog->width : fog->height;
        int inside = 0;
        for (int i = 0; i + 1 < lines; ++i) inside = std::max(inside, LineStep(*fog, columns, i, i + 1));
        EXPECT_LE(LineStep(*fog, columns, lines - 1, 0), inside) << (columns ? "columns" : "rows");
    }
}

TEST(DemoGame, IsWrittenIntoAFolderReachedThroughALink) {
    // A home folder that links to another disk: the game lands where the link leads, as it does
    // by that folder's real path.
    TempFolder folder;
    folder.MakeFolder("disk");
    std::filesystem::create_directory_symlink(folder / "disk", folder / "home");
    ASSERT_EQ(RunShellCommand(ShellQuoted(GAME_BUILD_DEMO_GAME) + " " + ShellQuoted(folder / "home/demo")), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "disk/demo/Data/BasicData/Game.dat"));
}

// The build folder of the runtime the tests run: scripts/prepare_play finds the runtime there and
// the tools in its "tools" folder.
std::string BuildFolder() {
    return std::filesystem::path(GAME_EXECUTABLE).parent_path().string();
}

// Lays out the demo in `folder` as scripts/play does at every start (with `options` of
// scripts/prepare_play); the exit code.
int LayOutDemo(const std::string& folder, const std::string& options = "--demo") {
    return RunShellCommand("bash " + ShellQuoted(GAME_SOURCE_DIR "/scripts/prepare_play") + " " + options + " " +
                           ShellQuoted(BuildFolder()) + " " + ShellQuoted(folder));
}

TEST(DemoGame, ShowsItsFirstMessageFromItsArchiveAsFromItsFolder) {
    // scripts/play --packed plays the demo from Data.zelk: the first message, its window and its
    // icon look as they do from the data folder (tests/tools/frame_runner_test.cpp compares that
    // frame with the same golden).
    TempFolder folder;
    ASSERT_EQ(LayOutDemo(folder / "packed", "--demo --packed"), 0);
    ASSERT_EQ(RunShellCommand(ShellQuoted(GAME_FRAME_RUNNER) + " --seed 7 --shot 100 --out " +
                              ShellQuoted(folder / "out") + " " + ShellQuoted(folder / "packed") + " 100"),
              0);
    std::optional<platform::PixelBuffer> frame = platform::LoadPng(folder / "out/frame_00100.png");
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(testsupport::MatchesGolden(*frame, "demo_first_message"));
}

// The tile column (0 to 6) where the most pixels of a figure's colour (`picks` says which) lie
// just below the cliff, where the player's row and the stones' row meet. -1 when there are too
// few.
template <typename Picks>
int FigureColumn(const platform::PixelBuffer& frame, Picks picks) {
    constexpr int kTile = 32;
    constexpr int kColumns = 7;
    constexpr int kTop = 160, kBottom = 176;
    constexpr int kFewest = 40;
    std::array<int, kColumns> counts{};
    for (int y = kTop; y < kBottom; ++y)
        for (int x = 0; x < kColumns * kTile; ++x) {
            const uint32_t pixel = frame.At(x, y);
            if (picks(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF)) ++counts[static_cast<size_t>(x / kTile)];
        }
    const auto most = std::max_element(counts.begin(), counts.end());
    return *most >= kFewest ? static_cast<int>(most - counts.begin()) : -1;
}

// The player is blue, the friend who follows red (both under the demo's violet fog).
int HeroColumnOf(const std::string& png) {
    std::optional<platform::PixelBuffer> frame = platform::LoadPng(png);
    if (!frame) return -2;
    return FigureColumn(*frame, [](int r, int g, int b) { return b >= 160 && b >= r + 64 && b >= g + 64; });
}

int FriendColumnOf(const std::string& png) {
    std::optional<platform::PixelBuffer> frame = platform::LoadPng(png);
    if (!frame) return -2;
    return FigureColumn(*frame, [](int r, int g, int b) { return r >= 150 && r >= g + 64 && r >= b + 32; });
}

TEST(DemoGame, LoadsInTheNextStartWhatItSavedAtItsStone) {
    // The player starts in tile column 3 below the cliff; the blue save stone stands in the cliff
    // one column right, the red load stone three. The player steps a whole tile at a time, so a tap
    // of a key moves one tile (a step takes 16 frames). The villager's talk comes first: the
    // decide key answers "the pond" (1), the cancel key "stay" (3). The first start plays the
    // folder through a link (a home folder that links to another disk), the next by its real path.
    TempFolder folder;
    folder.MakeFolder("disk");
    std::filesystem::create_directory_symlink(folder / "disk", folder / "home");
    const std::string linked = folder / "home/play";
    const std::string play = folder / "disk/play";
    const std::string runner = ShellQuoted(GAME_FRAME_RUNNER) + " --seed 7 --input ";
    const std::string intro = "90 Enter\n100 Enter\n110 Enter\n120 Enter\n130 Enter\n";

    // The first start: the player answers, taps Right, faces the blue stone and saves, and a
    // message says so.
    ASSERT_EQ(LayOutDemo(linked), 0);
    folder.Write("save.txt", intro + "140 Right\n160 Up\n175 Enter\n");
    ASSERT_EQ(RunShellCommand(runner + ShellQuoted(folder / "save.txt") + " --shot 180 --out " +
                              ShellQuoted(folder / "saved") + " " + ShellQuoted(linked) + " 180"),
              0);
    const std::string save = ReadFileText(play + "/Save/SaveData01.sav");
    ASSERT_FALSE(save.empty()) << "no save";
    EXPECT_EQ(HeroColumnOf(folder / "saved/frame_00180.png"), 4);
    const std::string savedJson = ReadFileText(folder / "saved/variables.json");
    const std::vector<long> saved = JsonNumberArray(savedJson, "normal");
    ASSERT_EQ(saved.size(), 20u);
    EXPECT_EQ(saved[11], 1);
    // System variable 12: a message is open.
    const std::vector<long> system = JsonNumberArray(savedJson, "system");
    ASSERT_GT(system.size(), 12u);
    EXPECT_NE(system[12], 0) << "no message says that the game was saved";

    // The next start writes the demo's data anew and keeps the save. The player answers the
    // other way, walks to the red stone and loads: back at the blue stone, with the first
    // start's variables.
    ASSERT_EQ(LayOutDemo(play), 0);
    EXPECT_EQ(ReadFileText(play + "/Save/SaveData01.sav"), save);
    folder.Write("load.txt", "90 X\n100 X\n110 X\n120 X\n130 X\n140-187 Right\n190 Up\n205 Enter\n");
    ASSERT_EQ(RunShellCommand(runner + ShellQuoted(folder / "load.txt") + " --shot 200 --shot 250 --out " +
                              ShellQuoted(folder / "loaded") + " " + ShellQuoted(play) + " 250"),
              0);
    EXPECT_EQ(HeroColumnOf(folder / "loaded/frame_00200.png"), 6) << "before the load";
    // The friend follows one tile behind (the game's follower spacing is one step).
    EXPECT_EQ(FriendColumnOf(folder / "loaded/frame_00200.png"), 5) << "the friend";
    EXPECT_EQ(HeroColumnOf(folder / "loaded/frame_00250.png"), 4) << "after the load";
    EXPECT_EQ(JsonNumberArray(ReadFileText(folder / "loaded/variables.json"), "normal"), saved);
}

TEST(DemoGame, SaysTheGameWasSavedOnlyWhenItWas) {
    // A folder stands where the save file would go: the save cannot be written. The runtime's
    // popup says so (and goes on by itself without a display), and the stone's message does not
    // come.
    TempFolder folder;
    const std::string play = folder / "play";
    ASSERT_EQ(LayOutDemo(play), 0);
    std::filesystem::create_directories(play + "/Save/SaveData01.sav");
    folder.Write("save.txt", "90 Enter\n100 Enter\n110 Enter\n120 Enter\n130 Enter\n140 Right\n160 Up\n175 Enter\n");
    ASSERT_EQ(RunShellCommand(ShellQuoted(GAME_FRAME_RUNNER) + " --seed 7 --input " + ShellQuoted(folder / "save.txt") +
                              " --out " + ShellQuoted(folder / "failed") + " " + ShellQuoted(play) + " 180"),
              0);
    const std::string json = ReadFileText(folder / "failed/variables.json");
    const std::vector<long> normal = JsonNumberArray(json, "normal");
    ASSERT_GT(normal.size(), 13u);
    EXPECT_NE(normal[13], 0) << "the stone did not try to save";
    const std::vector<long> system = JsonNumberArray(json, "system");
    ASSERT_GT(system.size(), 12u);
    EXPECT_EQ(system[12], 0) << "a message says that the game was saved";
    EXPECT_NE(ReadFileText(play + "/Game_ErrorLog.txt").find("SaveData01.sav"), std::string::npos);
}

}  // namespace demo_game_test
