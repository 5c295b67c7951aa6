// The built program started headless on fixture games.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/archive_keys.h"
#include "interpreter/command_codes.h"
#include "interpreter/variable_number.h"
#include "platform/files.h"
#include "support/archive_writer.h"
#include "support/game_folder_writer.h"
#include "support/records_writer.h"
#include "support/signal_action_scope.h"
#include "support/temp_folder.h"

namespace {

struct Outcome {
    int exitCode;
    std::string output;
};

// Links the program into `folder` (it plays the game of the folder it is started from) and runs
// it headless until `pumps` message-pump steps have passed. `shellSetup`, when given, runs in the
// shell that starts it, just before (limits to set, say).
Outcome RunGameIn(const testsupport::TempFolder& folder, int pumps, const std::string& arguments = "",
                  const std::string& language = "ja_JP.UTF-8", const std::string& shellSetup = "") {
    std::filesystem::path link = folder / "Game";
    std::error_code error;
    std::filesystem::remove(link, error);
    std::filesystem::create_symlink(GAME_EXECUTABLE, link);
    std::string command = "cd '" + folder.Path() + "' && " + (shellSetup.empty() ? "" : shellSetup + " && ") +
                          "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy LANG=" + language +
                          " LC_ALL= LC_MESSAGES= " + "GAME_TEST_FRAMES=" + std::to_string(pumps) + " ./Game " +
                          arguments + " 2>&1";
    Outcome run{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, read);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(GameProgram, PlaysAPlainFolderAndWritesGameIniWhenTheWindowCloses) {
    testsupport::TempFolder folder;
    ASSERT_TRUE(testsupport::WriteGameFolder(folder.Path(), {}));
    Outcome run = RunGameIn(folder, 400);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string ini = testsupport::ReadFileText(folder / "Game.ini");
    EXPECT_NE(ini.find("Start=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("FrameSkip=0"), std::string::npos) << ini;
}

TEST(GameProgram, MissingDataFolderStopsWithItsMessageAndKeepsThePlayersSettings) {
    testsupport::TempFolder folder;
    // Start-up stops before it reads "Game.ini": the player's settings must not be replaced by
    // the defaults at exit.
    const std::string settings = "[DEFAULT]\r\nStart=0\r\nWindowModeFlag=0\r\nProxy=proxy.example\r\n";
    folder.Write("Game.ini", settings);
    Outcome run = RunGameIn(folder, 50);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("以下のゲームデータのフォルダが見つかりませんでした"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(folder.Path() + "/Data/"), std::string::npos) << run.output;
    EXPECT_EQ(testsupport::ReadFileText(folder / "Game.ini"), settings);
}

TEST(GameProgram, CommonEventsThatDoNotLoadEndTheProgramWithAFailureCode) {
    testsupport::TempFolder folder;
    ASSERT_TRUE(testsupport::WriteGameFolder(folder.Path(), {}));
    // A version byte the reader does not know: the common events do not load.
    std::string file = testsupport::ReadFileText(folder / "Data/BasicData/CommonEvent.dat");
    ASSERT_GT(file.size(), 10u);
    file[10] = '\x42';
    folder.Write("Data/BasicData/CommonEvent.dat", file);
    Outcome run = RunGameIn(folder, 400);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // Start-up had finished: "Game.ini" says so.
    EXPECT_NE(testsupport::ReadFileText(folder / "Game.ini").find("Start=0"), std::string::npos);
}

TEST(GameProgram, DataFolderFromTheCommandLine) {
    testsupport::TempFolder folder;
    testsupport::GameFolderContent content;
    content.dataFolder = "Other";
    ASSERT_TRUE(testsupport::WriteGameFolder(folder.Path(), content));
    EXPECT_EQ(RunGameIn(folder, 300, "-f Other").exitCode, 0);
    EXPECT_EQ(RunGameIn(folder, 50).exitCode, 1);

    // An absolute folder is taken as it is, from a program placed elsewhere.
    testsupport::TempFolder elsewhere;
    Outcome absolute = RunGameIn(elsewhere, 300, "-f " + folder.Path() + "/Other");
    EXPECT_EQ(absolute.exitCode, 0) << absolute.output;
    // "-f" without a folder is ignored, with a word on standard error: the game in "Data" plays.
    testsupport::TempFolder plain;
    ASSERT_TRUE(testsupport::WriteGameFolder(plain.Path(), {}));
    Outcome bare = RunGameIn(plain, 300, "-f");
    EXPECT_EQ(bare.exitCode, 0) << bare.output;
    EXPECT_NE(bare.output.find("-f: no folder follows"), std::string::npos) << bare.output;
}

TEST(GameProgram, ADamagedGameDatIsReportedAsDamagedNamingTheFile) {
    testsupport::TempFolder folder;
    testsupport::GameFolderContent content;
    content.settings.versionByte = 0xC4;  // a format this program does not read
    ASSERT_TRUE(testsupport::WriteGameFolder(folder.Path(), content));
    Outcome run = RunGameIn(folder, 300);
    const std::string box = "[読み込みエラー]\n基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません\r\n\r\n" +
                            folder.Path() + "/Data/BasicData/Game.dat";
    const size_t first = run.output.find(box);
    ASSERT_NE(first, std::string::npos) << run.output;
    // In a message box once: not again when the first pass tries "Game.dat" beside the program,
    // and never as a missing file.
    EXPECT_EQ(run.output.find("[読み込みエラー]", first + 1), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("が見つかりません"), std::string::npos) << run.output;
}

TEST(GameProgram, MessagesBeforeTheFirstPassFollowTheSystemLanguage) {
    // The game's settings ask for Japanese messages; on an English system every message is in
    // English from the moment the settings are read, before the outer loop applies the rule.
    testsupport::TempFolder folder;
    ASSERT_TRUE(testsupport::WriteGameFolder(folder.Path(), {}));
    folder.Write("Game.ini", "[DEFAULT]\r\nStart=1\r\n");
    Outcome run = RunGameIn(folder, 300, "", "en_US.UTF-8");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("The previous start-up failed."), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("前回の起動失敗を検知しました。"), std::string::npos) << run.output;
}

TEST(GameProgram, AStartUpThatEndsAfterItsMessageClosesTheSoundDevice) {
    // The databases load after the sound output opened; a missing one ends the program at once.
    testsupport::TempFolder folder;
    ASSERT_TRUE(testsupport::WriteGameFolder(folder.Path(), {}));
    std::filesystem::remove(folder / "Data/BasicData/DataBase.project");
    Outcome run = RunGameIn(folder, 300);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("データベースファイル読み込みに失敗"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("not closed"), std::string::npos) << run.output;
}

TEST(GameProgram, AStartThatNeverFinishedIsReportedAndTheGameStartsInAWindow) {
    testsupport::TempFolder folder;
    ASSERT_TRUE(testsupport::WriteGameFolder(folder.Path(), {}));
    folder.Write("Game.ini", "[DEFAULT]\r\nStart=1\r\nWindowModeFlag=0\r\n");
    Outcome run = RunGameIn(folder, 400);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("前回の起動失敗を検知しました。"), std::string::npos) << run.output;
    std::string ini = testsupport::ReadFileText(folder / "Game.ini");
    EXPECT_NE(ini.find("Start=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("WindowModeFlag=1"), std::string::npos) << ini;
}

TEST(GameProgram, ASaveBeyondTheFileSizeLimitFailsAndTheGameGoesOnWithTheOldSave) {
    // A common event that runs once at the start and saves the game into slot 1.
    testsupport::GameFolderContent content;
    const int number = static_cast<int>(content.commonEventNames.size());
    CommonEventRecord event;
    event.name = "Save";
    event.trigger = 0x21;  // autorun while its self variable 0 equals 0
    event.conditionVariable = VariableNumber::CommonSelf + number * 100;
    event.conditionValue = 0;
    constexpr int kSave = 0;
    constexpr int kSlot = 1;
    event.commands = {
        testsupport::Command(static_cast<int>(CommandCode::SaveLoad), {kSave, kSlot}),
        testsupport::Command(static_cast<int>(CommandCode::SetVariable), {VariableNumber::ThisCommonSelf, 1, 0, 0}),
        testsupport::Command(static_cast<int>(CommandCode::End)),
    };
    content.commonEvents.push_back(event);
    testsupport::TempFolder folder;
    ASSERT_TRUE(testsupport::WriteGameFolder(folder.Path(), content));
    const std::string oldSave = "the player's old save";
    folder.Write("Save/SaveData01.sav", oldSave);

    // dash (which popen starts) counts the limit in blocks of 512 bytes: 1 KB lies between
    // "Game.ini" (a few hundred bytes, still written) and the save (several KB).
    constexpr int kLimitBlocks = 2;
    // The game starts with the signal's default action, as from a shell: a setting left in this
    // test process must not stand in for the game's own.
    testsupport::SignalActionScope fileSize(SIGXFSZ, SIG_DFL);
    Outcome run = RunGameIn(folder, 300, "", "ja_JP.UTF-8", "ulimit -f " + std::to_string(kLimitBlocks));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The save was tried, failed and was reported; the old file stays whole and no partial file
    // is left beside it.
    EXPECT_NE(run.output.find("セーブデータが保存できませんでした"), std::string::npos) << run.output;
    EXPECT_EQ(testsupport::ReadFileText(folder / "Save/SaveData01.sav"), oldSave);
    EXPECT_EQ(platform::ListFolder(folder / "Save"), std::vector<std::string>{"SaveData01.sav"});
}

// The data folder of a fixture game packed into an archive of the generation, with the key the
// runtime builds for that generation.
bool PackData(const std::string& dataFolder, const std::string& archive, int generation) {
    testsupport::ArchiveWriterOptions options;
    options.generation = generation;
    options.keyString = ArchiveKeyStringForGeneration(generation);
    return testsupport::PackFolderToArchive(dataFolder, archive, options);
}

TEST(GameProgram, PlaysFromArchives) {
    // One archive for the whole data folder, beside the program.
    {
        testsupport::TempFolder source, folder;
        ASSERT_TRUE(testsupport::WriteGameFolder(source.Path(), {}));
        ASSERT_TRUE(PackData(source / "Data", folder / "Data.zelk", 12));
        Outcome run = RunGameIn(folder, 300);
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    // One archive per subfolder inside the data folder.
    {
        testsupport::TempFolder source, folder;
        ASSERT_TRUE(testsupport::WriteGameFolder(source.Path(), {}));
        folder.MakeFolder("Data");
        ASSERT_TRUE(PackData(source / "Data/BasicData", folder / "Data/BasicData.zelk", 11));
        Outcome run = RunGameIn(folder, 300);
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}

TEST(GameProgram, ArchivesThatCannotBeUsedStopWithTheirMessages) {
    // The header of a format version other than 8.
    std::string oldArchive(64, '\0');
    oldArchive[0] = 'D';
    oldArchive[1] = 'X';
    oldArchive[2] = 7;
    struct Case {
        const char* what;
        std::function<void(const testsupport::TempFolder&)> make;
        const char* message;
        const char* names;
    };
    const Case cases[] = {
        {"two generations",
         [](const testsupport::TempFolder& f) {
             testsupport::TempFolder source;
             testsupport::WriteGameFolder(source.Path(), {});
             f.MakeFolder("Data");
             PackData(source / "Data/BasicData", f / "Data/A.zelk", 11);
             PackData(source / "Data/BasicData", f / "Data/B.zelk", 12);
         },
         "以下の2つの暗号化データの種類が異なります。", ".zelk"},
        {"old archive in the data folder",
         [&](const testsupport::TempFolder& f) { f.Write("Data/Old.zelk", oldArchive); },
         "以下の暗号化データは、古すぎるフォーマットのため", "Data/Old.zelk"},
        {"old single archive", [&](const testsupport::TempFolder& f) { f.Write("Data.zelk", oldArchive); },
         "以下のゲームデータが古すぎるバージョンで読み込めないか、", "Data.zelk"},
        {"single archive that is no archive",
         [](const testsupport::TempFolder& f) { f.Write("Data.zelk", std::string(64, 'x')); },
         "以下のゲームデータが古すぎるバージョンで読み込めないか、", "Data.zelk"},
    };
    for (const Case& c : cases) {
        testsupport::TempFolder folder;
        c.make(folder);
        Outcome run = RunGameIn(folder, 50);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.names), std::string::npos) << c.what;
    }
}

}  // namespace
