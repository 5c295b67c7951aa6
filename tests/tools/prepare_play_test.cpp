// scripts/prepare_play, the step of scripts/play that lays out the folder a game is played in: the
// link to the runtime, and for the demo its data, written anew at every start beside the player's
// own files. The script runs here on a stand-in build whose tools write a one-file demo, so that
// what is checked is the script's own handling of the folder (tests/tools/demo_game_test.cpp runs
// it with the real tools and a real save).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "support/tool_runner.h"

namespace prepare_play_test {

using testsupport::ReadFileText;
using testsupport::RunShellCommand;
using testsupport::ShellQuoted;
using testsupport::TempFolder;
namespace fs = std::filesystem;

class PreparePlay : public ::testing::Test {
protected:
    // The stand-in build: a runtime, and tools that write the demo's data as one settings file
    // and pack a data folder by copying that file. Like the fixture writers of the real tools,
    // the tools write nothing on a path that passes through a link: the script gives them real
    // paths.
    PreparePlay() {
        const std::string realPathOnly = "#!/bin/sh\n[ \"$(cd \"$1\" && pwd -P)\" = \"$1\" ] || exit 1\n";
        WriteProgram("build/Game", "#!/bin/sh\nexit 0\n");
        WriteProgram("build/tools/build_demo_game",
                     realPathOnly + "mkdir -p \"$1/Data/BasicData\" && echo fresh > \"$1/Data/BasicData/Game.dat\"\n");
        WriteProgram("build/tools/pack_archive", realPathOnly + "cat \"$1/BasicData/Game.dat\" > \"$2\"\n");
    }

    void WriteProgram(const std::string& relative, const std::string& text) {
        chmod(folder.Write(relative, text).c_str(), 0755);
    }

    // Runs the script from the folder `caller` (inside the test's folder) as "prepare_play OPTIONS
    // BUILD TARGET"; the exit code, and what the script said. With `linksFail` the folders stand
    // for a disk that holds no links (FAT32, exFAT): an "ln" first on the PATH fails as ln does
    // there, and changes nothing.
    int Run(const std::string& caller, const std::string& options, const std::string& target,
            std::string* said = nullptr, bool linksFail = false) {
        std::string path;
        if (linksFail) {
            WriteProgram("no-links/ln", "#!/bin/sh\necho \"ln: failed to create symbolic link: Function not "
                                        "implemented\" >&2\nexit 1\n");
            path = "PATH=" + ShellQuoted(folder / "no-links") + ":\"$PATH\" ";
        }
        return RunShellCommand("cd " + ShellQuoted(folder / caller) + " && " + path + "bash " +
                                   ShellQuoted(GAME_SOURCE_DIR "/scripts/prepare_play") + " " + options + " " +
                                   ShellQuoted(folder / "build") + " " + ShellQuoted(target),
                               said);
    }

    bool IsOurLink(const std::string& relative) {
        std::error_code error;
        return fs::is_symlink(folder / relative, error) &&
               fs::read_symlink(folder / relative, error) == fs::path(folder / "build/Game");
    }

    TempFolder folder;
};

TEST_F(PreparePlay, WritesTheDemoAnewAndKeepsThePlayersFiles) {
    folder.MakeFolder("caller");
    auto demo = [&](const std::string& options) { return Run("caller", options, "../demo"); };
    ASSERT_EQ(demo("--demo"), 0);
    EXPECT_TRUE(IsOurLink("demo/Game"));
    EXPECT_EQ(ReadFileText(folder / "demo/Data/BasicData/Game.dat"), "fresh\n");

    // What the player's runs leave in the folder, and a data folder that changed meanwhile.
    const std::string save = folder.Write("demo/Save/SaveData01.sav", "a save");
    const std::string shot = folder.Write("demo/ScreenShot_2024_0101_10_00_00.png", "a screenshot");
    const std::string ini = folder.Write("demo/Game.ini", "[DEFAULT]\nFrameSkip=1\n");
    folder.Write("demo/Data/BasicData/Game.dat", "damaged");
    const std::string stray = folder.Write("demo/Data/Stray.txt", "left over");

    // Each start writes the data anew (the archive in place of the folder with --packed, and the
    // folder in place of the archive without) and leaves the rest alone.
    for (const char* options : {"--demo", "--demo --packed", "--demo"}) {
        ASSERT_EQ(demo(options), 0) << options;
        EXPECT_EQ(ReadFileText(save), "a save") << options;
        EXPECT_EQ(ReadFileText(shot), "a screenshot") << options;
        EXPECT_EQ(ReadFileText(ini), "[DEFAULT]\nFrameSkip=1\n") << options;
        EXPECT_TRUE(IsOurLink("demo/Game")) << options;
        const bool packed = std::string(options).find("--packed") != std::string::npos;
        EXPECT_EQ(ReadFileText(folder / (packed ? "demo/Data.zelk" : "demo/Data/BasicData/Game.dat")), "fresh\n")
            << options;
        EXPECT_EQ(fs::exists(folder / "demo/Data"), !packed) << options;
        EXPECT_EQ(fs::exists(folder / "demo/Data.zelk"), packed) << options;
        EXPECT_FALSE(fs::exists(stray)) << options;
        // Nothing of the writing is left behind: Game, Game.ini, Save, the screenshot and the data.
        int entries = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder / "demo")) entries += entry.exists();
        EXPECT_EQ(entries, 5) << options;
    }
    // A folder reached through a link (a home folder that links to another disk) is laid out as
    // by its real path: the data and our link to the runtime land where the link leads.
    folder.MakeFolder("disk");
    fs::create_directory_symlink(folder / "disk", folder / "home");
    ASSERT_EQ(Run("caller", "--demo --packed", "../home/demo"), 0);
    EXPECT_EQ(ReadFileText(folder / "disk/demo/Data.zelk"), "fresh\n");
    EXPECT_TRUE(IsOurLink("disk/demo/Game"));

    // A build without its tools fails, and the data stays.
    fs::remove(folder / "build/tools/build_demo_game");
    EXPECT_NE(demo("--demo"), 0);
    EXPECT_EQ(ReadFileText(folder / "demo/Data/BasicData/Game.dat"), "fresh\n");
}

TEST_F(PreparePlay, LinksTheRuntimeFromTheCallersFolderAndReplacesNoOtherGame) {
    // A relative folder is the caller's: "near" beside the caller.
    folder.MakeFolder("caller/near/Data");
    ASSERT_EQ(Run("caller", "", "near"), 0);
    EXPECT_TRUE(IsOurLink("caller/near/Game"));
    // Our link is renewed; a folder that is not there is refused.
    ASSERT_EQ(Run("caller", "", "near"), 0);
    EXPECT_TRUE(IsOurLink("caller/near/Game"));
    EXPECT_EQ(Run("caller", "", "far"), 1);

    // A player's own file named Game, a link to something else or a folder stays, and the script
    // says so; the demo's data is not written either.
    const std::string own = folder.Write("own/Game", "a program of the player's");
    folder.MakeFolder("linked");
    fs::create_symlink(own, folder / "linked/Game");
    folder.MakeFolder("folder/Game");
    for (const char* name : {"own", "linked", "folder"}) {
        std::string said;
        EXPECT_EQ(Run(".", "--demo", name, &said), 1) << name;
        EXPECT_NE(said.find("left as it is"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(folder / name + "/Data")) << name;
    }
    EXPECT_EQ(ReadFileText(own), "a program of the player's");
    EXPECT_EQ(fs::read_symlink(folder / "linked/Game"), fs::path(own));
    EXPECT_TRUE(fs::is_directory(folder / "folder/Game"));
}

// On a disk that holds no links (a stick formatted FAT32 or exFAT) the script places a copy of the
// runtime and notes it beside it: the copy is renewed when the runtime was rebuilt and left alone
// while it was not, and a file named Game that the script did not place is still never replaced.
TEST_F(PreparePlay, CopiesTheRuntimeWhereNoLinkCanBeMadeAndRenewsOnlyItsOwnCopy) {
    const auto run = [&](const std::string& options, std::string* said = nullptr) {
        return Run(".", options, "stick", said, true);
    };
    const auto inode = [&] {
        struct stat st {};
        return ::lstat((folder / "stick/Game").c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto isCopyOf = [&](const std::string& bytes) {
        return !fs::is_symlink(folder / "stick/Game") && ReadFileText(folder / "stick/Game") == bytes &&
               ::access((folder / "stick/Game").c_str(), X_OK) == 0;
    };
    const std::string firstBuild = ReadFileText(folder / "build/Game");
    ASSERT_EQ(run("--demo"), 0);
    EXPECT_TRUE(isCopyOf(firstBuild));
    EXPECT_EQ(ReadFileText(folder / "stick/Data/BasicData/Game.dat"), "fresh\n");
    const ino_t placed = inode();

    // Started again with the same runtime: the copy stays as it is (a stick is not written anew).
    ASSERT_EQ(run(""), 0);
    EXPECT_EQ(inode(), placed);
    // Rebuilt: the copy is renewed.
    WriteProgram("build/Game", "#!/bin/sh\nexit 3\n");
    ASSERT_EQ(run(""), 0);
    EXPECT_TRUE(isCopyOf("#!/bin/sh\nexit 3\n"));
    // A start that placed the copy and stopped before noting it: the runtime's own bytes are our
    // copy, noted now and renewed after the next build.
    fs::remove(folder / "stick/.Game.placed");
    ASSERT_EQ(run(""), 0);
    WriteProgram("build/Game", "#!/bin/sh\nexit 4\n");
    ASSERT_EQ(run(""), 0);
    EXPECT_TRUE(isCopyOf("#!/bin/sh\nexit 4\n"));

    // A program of the player's put in place of the copy is left as it is, and so is the data.
    folder.Write("stick/Game", "a program of the player's");
    folder.Write("stick/Data/BasicData/Game.dat", "the player's data");
    std::string said;
    EXPECT_EQ(run("--demo", &said), 1);
    EXPECT_NE(said.find("left as it is"), std::string::npos) << said;
    EXPECT_EQ(ReadFileText(folder / "stick/Game"), "a program of the player's");
    EXPECT_EQ(ReadFileText(folder / "stick/Data/BasicData/Game.dat"), "the player's data");

    // The folder on a disk that holds links again: our copy gives way to the link.
    WriteProgram("stick/Game", ReadFileText(folder / "build/Game"));
    ASSERT_EQ(run(""), 0);
    ASSERT_EQ(Run(".", "", "stick"), 0);
    EXPECT_TRUE(IsOurLink("stick/Game"));
    EXPECT_FALSE(fs::exists(folder / "stick/.Game.placed"));
    // Nothing of the placing is left behind: Game and the data.
    int entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "stick")) entries += entry.exists();
    EXPECT_EQ(entries, 2);
}

}  // namespace prepare_play_test
