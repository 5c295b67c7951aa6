#include "services/game_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "catalogue/message_catalogue.h"
#include "data/paths.h"
#include "platform/files.h"
#include "support/counted_file_operations.h"
#include "support/temp_folder.h"

namespace {

// The bytes the program writes with every setting at its default, Start 1 and frame skip 2.
const char kDefaultFile[] =
    "[DEFAULT]\r\r\nStart=1\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\n"
    "SEandBGM=3  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\r\nFrameSkip=2\r\nProxy=\r\nProxyPort=\r\n"
    "ScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\nClipBoard_Use=1\r\n"
    "MainText_to_ClipBoard=0\r\nSelectedText_to_ClipBoard_F2=0\r\n";

struct Settings {
    int start = -9, soft = -9, window = -9, sound = -9, frameSkip = -9;
};

class GameIni : public testing::Test {
protected:
    void SetUp() override {
        previousProgram = platform::ProgramFolder() + "/Game";
        platform::SetProgramPath(folder / "Game");
        // The program's folder is the game's, where the write guard lets the file be written.
        previousBasePath = BasePath;
        BasePath = folder.Path() + "/";
        GameIniReadStatus = GameIniStatus::NotRead;
    }
    void TearDown() override {
        platform::SetProgramPath(previousProgram);
        BasePath = previousBasePath;
        GameIniReadStatus = GameIniStatus::NotRead;
    }
    // Reads the file as start-up does, into the globals.
    Settings Read() {
        Settings s;
        ReadGameIni(s.start, SoftModeFlag, WindowModeFlag, SEandBGM, FrameSkipSetting);
        s.soft = SoftModeFlag;
        s.window = WindowModeFlag;
        s.sound = SEandBGM;
        s.frameSkip = FrameSkipSetting;
        return s;
    }

    testsupport::TempFolder folder;
    std::string previousProgram;
    std::string previousBasePath;
};

TEST_F(GameIni, AMissingFileGivesTheDefaultsAndIsWrittenByteExact) {
    Settings s = Read();
    EXPECT_EQ(GameIniReadStatus, GameIniStatus::Missing);
    EXPECT_EQ(s.start, 0);
    EXPECT_EQ(s.soft, 0);
    EXPECT_EQ(s.window, 1);
    EXPECT_EQ(s.sound, 3);
    EXPECT_EQ(s.frameSkip, 0);
    EXPECT_EQ(Proxy, "");
    EXPECT_EQ(ProxyPort, "");
    EXPECT_EQ(ScreenShotFlag, 1);
    EXPECT_EQ(F12_Reset, 1);
    EXPECT_EQ(Display_Number, 0);
    EXPECT_EQ(Old_DirectX_Use, 0);
    EXPECT_EQ(ClipBoard_Use, 1);
    EXPECT_EQ(MainText_to_ClipBoard, 0);
    EXPECT_EQ(SelectedText_to_ClipBoard_F2, 0);

    ASSERT_TRUE(WriteGameIni(1, 2));
    EXPECT_EQ(testsupport::ReadFileText(GameIniPath()), kDefaultFile);
}

// In English only the comment of the "SEandBGM" line changes; the file reads back the same.
TEST_F(GameIni, TheEnglishFileDiffersOnlyInTheSoundComment) {
    Read();
    SystemLanguage = kLanguageEnglish;
    bool written = WriteGameIni(1, 2);
    SystemLanguage = kLanguageJapanese;
    ASSERT_TRUE(written);
    std::string expected = kDefaultFile;
    const std::string japanese = "# 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり";
    expected.replace(expected.find(japanese), japanese.size(), "# 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON");
    EXPECT_EQ(testsupport::ReadFileText(GameIniPath()), expected);
    Settings s = Read();
    EXPECT_EQ(s.start, 1);
    EXPECT_EQ(s.sound, 3);
    EXPECT_EQ(s.frameSkip, 2);
}

TEST_F(GameIni, WhatTheProgramWritesReadsBackUnchanged) {
    Read();
    SoftModeFlag = 1;
    WindowModeFlag = -1;
    SEandBGM = 2;
    Proxy = "proxy.example.org";
    ProxyPort = "8080";
    ScreenShotFlag = 0;
    F12_Reset = 0;
    Display_Number = 2;
    Old_DirectX_Use = 1;
    ClipBoard_Use = 0;
    MainText_to_ClipBoard = 1;
    SelectedText_to_ClipBoard_F2 = 1;
    ASSERT_TRUE(WriteGameIni(1, 1));

    SoftModeFlag = WindowModeFlag = SEandBGM = ScreenShotFlag = F12_Reset = Display_Number = 7;
    Old_DirectX_Use = ClipBoard_Use = MainText_to_ClipBoard = SelectedText_to_ClipBoard_F2 = 7;
    Proxy = ProxyPort = "stale";
    Settings s = Read();
    EXPECT_EQ(GameIniReadStatus, GameIniStatus::Read);
    EXPECT_EQ(s.start, 1);
    EXPECT_EQ(s.soft, 1);
    EXPECT_EQ(s.window, -1);
    EXPECT_EQ(s.sound, 2);
    EXPECT_EQ(s.frameSkip, 1);
    EXPECT_EQ(Proxy, "proxy.example.org");
    EXPECT_EQ(ProxyPort, "8080");
    EXPECT_EQ(ScreenShotFlag, 0);
    EXPECT_EQ(F12_Reset, 0);
    EXPECT_EQ(Display_Number, 2);
    EXPECT_EQ(Old_DirectX_Use, 1);
    EXPECT_EQ(ClipBoard_Use, 0);
    EXPECT_EQ(MainText_to_ClipBoard, 1);
    EXPECT_EQ(SelectedText_to_ClipBoard_F2, 1);
}

TEST_F(GameIni, FilesWrittenByHandAreReadKeyByKey) {
    const struct {
        const char* name;
        std::string file;
        int window, display, start;
        const char* proxy;
        const char* port;
    } cases[] = {
        {"CRLF", "[DEFAULT]\r\nWindowModeFlag=0\r\nProxy=host\r\nProxyPort=81\r\n", 0, 0, 0, "host", "81"},
        {"LF", "[DEFAULT]\nWindowModeFlag=0\nProxy=host\nProxyPort=81\n", 0, 0, 0, "host", "81"},
        {"no final line end", "ProxyPort=81\r\nProxy=host", 1, 0, 0, "host", "81"},
        {"spaces removed first", "WindowModeFlag   =  -1\r\nProxy = my host\r\n", -1, 0, 0, "myhost", ""},
        {"one character of Display_Number", "Display_Number=12\r\n", 1, 1, 0, "", ""},
        {"key inside a longer word", "ReStart=1\r\n", 1, 0, 1, "", ""},
        {"the whole Start number", "Start=123abc\r\n", 1, 0, 123, "", ""},
        {"not a number", "WindowModeFlag=no\r\nStart=x\r\n", 0, 0, 0, "", ""},
        {"empty proxy values", "Proxy=\r\nProxyPort=\n", 1, 0, 0, "", ""},
        {"empty proxy at the very end", "Proxy=", 1, 0, 0, "", ""},
        {"bare carriage return", "Proxy=\r", 1, 0, 0, "", ""},
        {"first occurrence counts", "WindowModeFlag=0\r\nWindowModeFlag=1\r\n", 0, 0, 0, "", ""},
        {"only the first 5000 bytes", std::string(4990, '#') + "\r\nWindowModeFlag=0\r\n", 1, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("Game.ini", c.file);
        Settings s = Read();
        EXPECT_EQ(s.window, c.window);
        EXPECT_EQ(Display_Number, c.display);
        EXPECT_EQ(s.start, c.start);
        EXPECT_EQ(Proxy, c.proxy);
        EXPECT_EQ(ProxyPort, c.port);
        EXPECT_EQ(s.sound, 3);  // a missing key keeps its default
    }
}

// Only the start of the file is looked at, and only the start is read: a file of any length costs
// no more than those 5,000 bytes.
TEST_F(GameIni, OnlyTheStartOfALongFileIsRead) {
    folder.Write("Game.ini", "WindowModeFlag=0\r\n" + std::string(100000, '#') + "\r\nProxy=far\r\n");
    testsupport::CountedFileOperations counted;
    Settings s = Read();
    EXPECT_EQ(GameIniReadStatus, GameIniStatus::Read);
    EXPECT_EQ(s.window, 0);
    EXPECT_EQ(Proxy, "");
    EXPECT_EQ(testsupport::CountedFileOperations::opens, 1);
    EXPECT_LE(testsupport::CountedFileOperations::bytesRead, static_cast<int64_t>(kGameIniMaxBytes));
}

// Start-up may stop before the file is read; shut-down must then leave the player's file alone.
TEST_F(GameIni, TheFileIsOnlyRewrittenAfterItWasRead) {
    std::string path = folder.Write("Game.ini", "WindowModeFlag=0\r\nProxy=mine\r\n");
    EXPECT_FALSE(WriteGameIni(0, 0));
    EXPECT_EQ(testsupport::ReadFileText(path), "WindowModeFlag=0\r\nProxy=mine\r\n");

    Read();
    ASSERT_TRUE(WriteGameIni(0, 0));
    std::string written = testsupport::ReadFileText(path);
    EXPECT_NE(written.find("WindowModeFlag=0\r\n"), std::string::npos);
    EXPECT_NE(written.find("Proxy=mine\r\n"), std::string::npos);
}

TEST_F(GameIni, AFileThatExistsButCannotBeReadIsNeverReplaced) {
    folder.MakeFolder("Game.ini");  // a folder in the place of the file: it exists, it cannot be read
    Settings s = Read();
    EXPECT_EQ(GameIniReadStatus, GameIniStatus::Unreadable);
    EXPECT_EQ(s.window, 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteGameIni(0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(platform::IsDirectory(GameIniPath()));
}

TEST_F(GameIni, AFileThatCannotBeWrittenShowsTheMessageOncePerRun) {
    std::string path = folder.Write("Game.ini", "WindowModeFlag=0\r\n");
    ::chmod(path.c_str(), 0444);
    if (::access(path.c_str(), W_OK) == 0) {
        // Running with privileges that ignore file modes: take the folder away instead.
        platform::SetProgramPath(folder / "gone/Game");
    }
    // A run reads the file once and writes it three times: the first failure is shown.
    for (int run = 0; run < 2; ++run) {
        Read();
        for (int i = 0; i < 3; ++i) {
            testing::internal::CaptureStderr();
            EXPECT_FALSE(WriteGameIni(0, 0));
            std::string shown = testing::internal::GetCapturedStderr();
            EXPECT_EQ(shown.find("書き込みエラー") != std::string::npos, i == 0) << run << " " << i;
            EXPECT_EQ(shown.find("Game.iniに書き込めませんでした。") != std::string::npos, i == 0) << run << " " << i;
        }
    }
    EXPECT_EQ(testsupport::ReadFileText(path), "WindowModeFlag=0\r\n");
}

// A "Game.ini" that is a link out of the game folder is never written through: the write is
// refused with the write error, shown once, and the file it leads to stays as it was.
TEST_F(GameIni, ALinkOutOfTheGameFolderIsRefusedAndItsTargetKept) {
    testsupport::TempFolder outside;
    const std::string mine = outside.Write("mine.txt", "WindowModeFlag=0\r\n");
    ASSERT_EQ(::symlink(mine.c_str(), (folder / "Game.ini").c_str()), 0);
    Read();
    for (int i = 0; i < 2; ++i) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(WriteGameIni(0, 0));
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown.find("Game.iniに書き込めませんでした。") != std::string::npos, i == 0) << i;
    }
    EXPECT_EQ(testsupport::ReadFileText(mine), "WindowModeFlag=0\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "Game.ini"));
}

}  // namespace
