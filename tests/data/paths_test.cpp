#include "data/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/error_front.h"
#include "data/basic_settings.h"
#include "platform/files.h"
#include "support/run_wide_values.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileText;
using testsupport::TempFolder;

std::string AsciiUpperForPaths(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A game folder in a temporary tree and a home folder whose Documents folder is known; the
// globals and the environment are put back afterwards.
class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        savedHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) savedConfig_ = config;
        ::setenv("HOME", home_.Path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        documents_ = home_.Path() + "/Documents";
        BasePath = game_.Path() + "/";
        DataFolder = "Data/";
        DataPath = BasePath + DataFolder;
    }
    void TearDown() override {
        ::setenv("HOME", savedHome_.c_str(), 1);
        if (!savedConfig_.empty()) ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        BasePath.clear();
        DataPath.clear();
        ChipNumberErrorPosition = nullptr;
        ErrorPopupHistory().clear();
    }

    testsupport::RunWideScope runWide_;
    TempFolder game_;
    TempFolder home_;
    std::string documents_;
    std::string savedHome_;
    std::string savedConfig_;
};

TEST_F(Paths, ProgramFolderGivesBaseAndDataPath) {
    platform::SetProgramPath("/opt/games/Some Game/Game");
    EXPECT_EQ(GetExeFolder(), "/opt/games/Some Game/");
    EXPECT_EQ(GetExeFolderW(), u"/opt/games/Some Game/");
    DataFolder = "Other/";
    SetupGamePaths();
    EXPECT_EQ(BasePath, "/opt/games/Some Game/");
    EXPECT_EQ(DataPath, "/opt/games/Some Game/Other/");
    // A data folder given by its absolute path is not joined onto the program's folder.
    DataFolder = "/srv/game data/";
    SetupGamePaths();
    EXPECT_EQ(DataPath, "/srv/game data/");
    platform::SetProgramPath("");
}

TEST_F(Paths, ExpandMyGamesPathByMode) {
    const std::string folder = documents_ + "\\My Games\\Title Two\\";
    struct Case {
        std::string path;
        std::string title;
        int mode;
        std::string expected;
    } cases[] = {
        // The title loses its slashes and backslashes.
        {"<<MYGAMES>>Save/", "Ti/tle\\ Two", 0, folder + "Save/"},
        {"<<MYGAMES>>Save/", "Ti/tle\\ Two", 1, folder},
        {"<<MYGAMES>>Save/", "Ti/tle\\ Two", 2, "Save/"},
        {"<<MYGAMES>>Save/", "Ti/tle\\ Two", 4, "1"},
        {"<<MYGAMES>>Save/", "Ti/tle\\ Two", 3, ""},
        {"<<MYGAMES>>a<<MYGAMES>>", "T", 0, documents_ + "\\My Games\\T\\a" + documents_ + "\\My Games\\T\\"},
        {"<<MYGAMES>>x", "", 1, documents_ + "\\My Games\\"},
        // Without the marker at the very start nothing is expanded.
        {"Save/<<MYGAMES>>", "T", 0, "Save/<<MYGAMES>>"},
        {"Save/<<MYGAMES>>", "T", 2, "Save/<<MYGAMES>>"},
        {"Save/<<MYGAMES>>", "T", 4, ""},
        {"Save/x", "T", 1, GetExeFolder()},
        // The title is always one folder of its own below "My Games", never that folder or its parent.
        {"<<MYGAMES>>x", "..", 1, documents_ + "\\My Games\\__\\"},
        {"<<MYGAMES>>x", ".", 1, documents_ + "\\My Games\\_\\"},
        {"<<MYGAMES>>x", "/..\\", 1, documents_ + "\\My Games\\__\\"},
        {"<<MYGAMES>>x", "\x01\x1f", 1, documents_ + "\\My Games\\_\\"},
        {"<<MYGAMES>>x", "Tab\tand\x7f\r\nlines", 1, documents_ + "\\My Games\\Tabandlines\\"},
        {"<<MYGAMES>>x", "...", 1, documents_ + "\\My Games\\...\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandMyGamesPath(c.path, c.title, c.mode), c.expected) << c.path << " mode " << c.mode;
}

TEST_F(Paths, IsSafeRelativePathRefusesWaysOutOfTheGameFolder) {
    struct Case {
        const char* path;
        bool safe;
    } cases[] = {
        {"Save/SaveData", true},
        {"Save\\Sub\\a.txt", true},
        {"file.txt", true},
        {"C:\\Windows\\x", false},
        {"Save/../../x", false},
        {"a..b", false},
        {"100%.txt", false},
        {"\\\\server\\share", false},
        {"//server/share", false},
        {"../x", false},
        {"..\\x", false},
        {"./x", false},
        {"Save/.\\x", false},
        // Refused here although the parent-step rule starts at index 1: an absolute path and a
        // bare parent step.
        {"/etc/passwd", false},
        {"\\x", false},
        {"..", false},
        // Two dots in front of a name are no parent step: such a name is allowed, as before.
        {"..abc", true},
        {"...", false},
        {"x/..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path, 0), c.safe) << c.path;
}

TEST_F(Paths, IsVideoFileNameChecksTheExtension) {
    struct Case {
        const char* name;
        bool video;
    } cases[] = {
        {"a.avi", true}, {"Movie.MP4", true}, {"x.Mpg", true}, {".ogv", true}, {"a.ogg", false},
        {"avi", false},  {"aavi", false},     {"a.mp4 ", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsVideoFileName(c.name), c.video) << c.name;
}

TEST_F(Paths, CreatePathDirectoriesMakesTheFoldersBelowTheBase) {
    EXPECT_EQ(CreatePathDirectories("Save\\Sub\\file.sav", BasePath), "file.sav");
    EXPECT_TRUE(platform::IsDirectory(game_ / "Save/Sub"));

    EXPECT_EQ(CreatePathDirectories("plain.txt", BasePath), "plain.txt");
    EXPECT_EQ(platform::ListFolder(game_.Path()).size(), 1u);

    // Parent steps are removed, so the folders stay below the base.
    EXPECT_EQ(CreatePathDirectories("..\\..\\up\\f.txt", BasePath), "f.txt");
    EXPECT_TRUE(platform::IsDirectory(game_ / "up"));
    EXPECT_FALSE(fs::exists(fs::path(game_.Path()).parent_path() / "up"));

    // An existing folder of another letter case is used, not doubled.
    EXPECT_EQ(CreatePathDirectories("SAVE/sub/g.sav", BasePath), "g.sav");
    EXPECT_FALSE(fs::exists(game_ / "SAVE"));

    // Drive paths and expanded Documents paths are absolute: nothing is created.
    EXPECT_EQ(CreatePathDirectories("C:\\x\\f", BasePath), "");
    EXPECT_EQ(CreatePathDirectories(ExpandMyGamesPath("<<MYGAMES>>S/f", "T", 0), BasePath), "");
    EXPECT_FALSE(fs::exists(documents_));
    EXPECT_FALSE(fs::exists(game_ / "C:"));
}

TEST_F(Paths, CreatingTheFoldersOfADeepPathCostsOneLookupPerLevel) {
    for (int levels : {50, 400}) {
        SCOPED_TRACE(levels);
        std::string path;
        for (int i = 0; i < levels; ++i) path += i % 2 == 0 ? "d/" : "D\\";
        // Made once, and then met again in other letters.
        for (const std::string& given : {path, AsciiUpperForPaths(path)}) {
            const uint64_t before = platform::PathLookupCount();
            EXPECT_EQ(CreatePathDirectories(given + "f.txt", BasePath), "f.txt");
            // One lookup per level, and a few for the base folder.
            EXPECT_LE(platform::PathLookupCount() - before, static_cast<uint64_t>(levels) + 16);
        }
        EXPECT_TRUE(platform::IsDirectory(platform::ResolveGamePath(BasePath + path)));
        EXPECT_EQ(platform::ListFolder(game_ / "d").size(), 1u);
        fs::remove_all(game_ / "d");
    }
}

TEST_F(Paths, WritesStayInTheGameFolderAndOutOfTheDataFolderWhateverTheSpelling) {
    struct TitleScope {
        std::string saved = TheBasicSettings.GameTitle();
        TitleScope() { TheBasicSettings.stringSettings[BasicSettings::kStringGameTitle] = "Quest"; }
        ~TitleScope() { TheBasicSettings.stringSettings[BasicSettings::kStringGameTitle] = saved; }
    } title;
    game_.Write("Data/BasicData/Game.dat", "data");
    game_.Write("Data.zelk", "archive");
    game_.MakeFolder("Save");
    TempFolder outside;
    const std::vector<std::pair<std::string, std::string>> links = {
        {DataPath, "toData"},         {outside.Path(), "out"},
        {game_ / "Save", "toSave"},   {outside / "new.txt", "dangling.txt"},
        {"Data.zelk", "archive.lnk"}, {"loop", "loop"}};
    for (const auto& [target, name] : links) ASSERT_EQ(::symlink(target.c_str(), (game_ / name).c_str()), 0);
    struct Case {
        std::string path;
        bool allowed;
        bool allowedToDownloads;
    } cases[] = {
        {"Save/SaveData01.sav", true, true},
        {"new/deep/file.txt", true, true},
        {"toSave/a.sav", true, true},
        {"", true, true},
        {ExpandMyGamesPath("<<MYGAMES>>Save/a.sav", "Quest", 0), true, true},
        {"Data/BasicData/Game.dat", false, false},
        {"data\\basicdata\\GAME.DAT", false, false},
        {"DATA/new.png", false, false},
        {"Data", false, false},
        {"./Data//BasicData/./Game.dat", false, false},
        {"Save/../Data/x", false, false},
        {"Data.zelk", false, false},
        {"data.ZELK", false, false},
        {"archive.lnk", false, false},
        {"toData/BasicData/Game.dat", false, false},
        {"out/x.txt", false, false},
        {"dangling.txt", false, false},
        {"loop/x", false, false},
        {"../x.txt", false, false},
        {ExpandMyGamesPath("<<MYGAMES>>x", "Other", 0), false, false},
        {"Data/_NetDownloadData/BasicData/Game.dat", false, true},
        {"data/_netdownloaddata", false, true},
        {"Data/_NetDownloadDataX/x", false, false},
    };
    const WriteArea area = CurrentWriteArea();
    const WriteArea downloads = CurrentWriteArea(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MayWriteGamePath(c.path), c.allowed);
        EXPECT_EQ(area.Allows(AbsoluteGamePath(c.path)), c.allowed);
        EXPECT_EQ(downloads.Allows(AbsoluteGamePath(c.path)), c.allowedToDownloads);
    }
    // A data folder that is only an archive: the folder's name is kept free all the same.
    DataPath = BasePath + "Packed/";
    EXPECT_FALSE(MayWriteGamePath("packed/BasicData/Game.dat"));
    EXPECT_TRUE(MayWriteGamePath("Data/BasicData/Game.dat"));
}

// A player who links the game's "Save" folder to another disk: the numbered saves follow that one
// link wherever it leads, straight into the folder it names; every other path keeps to the game
// folder, and the reason a link leads out is told apart from the data folder's.
TEST_F(Paths, OnlyNumberedSavesFollowTheLinkedSaveFolderOutOfTheGameFolder) {
    game_.Write("Data/BasicData/Game.dat", "data");
    game_.Write("Data.zelk", "archive");
    TempFolder synced;
    TempFolder elsewhere;
    const std::string syncedReal = platform::RealPath(synced.Path());
    ASSERT_EQ(::symlink(synced.Path().c_str(), (game_ / "Save").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), (game_ / "out").c_str()), 0);
    // Inside the linked folder, a save that is itself a link out to a third place.
    ASSERT_EQ(::symlink((elsewhere / "x.sav").c_str(), (synced / "SaveData02.sav").c_str()), 0);
    using Check = WriteCheck (*)(const std::string&);
    constexpr auto kAllowed = WriteVerdict::Allowed;
    constexpr auto kLinkOut = WriteVerdict::OutThroughLink;
    constexpr auto kRefused = WriteVerdict::DataFolderOrOutside;
    struct Case {
        Check check;
        std::string path;
        WriteVerdict verdict;
    } cases[] = {
        {CheckSaveWrite, "Save/SaveData01.sav", kAllowed},
        {CheckSaveWrite, "Save/SaveData1234.sav", kAllowed},
        {CheckSaveWrite, "Save/SaveData02.sav", kLinkOut},
        {CheckSaveWrite, "Save/named.sav", kLinkOut},
        {CheckSaveWrite, "Save/SaveData1.sav", kLinkOut},
        {CheckSaveWrite, "Save/SaveData01.sav/x", kLinkOut},
        {CheckSaveWrite, "save/SaveData01.sav", kAllowed},
        {CheckSaveWrite, "Save/Slot07.sav", kAllowed},
        {CheckSaveWrite, "Save\\SaveData03.sav", kAllowed},
        {CheckSaveWrite, "Save/Sub/Slot07.sav", kLinkOut},
        {CheckGameWrite, "Save/SaveData01.sav", kLinkOut},
        {CheckGameWrite, "out/x.txt", kLinkOut},
        {CheckGameWrite, "out", kLinkOut},
        {CheckGameWrite, "../x.txt", kRefused},
        {CheckGameWrite, "Data/x.txt", kRefused},
        {CheckGameWrite, "Data.zelk/x", kRefused},
        {CheckGameWrite, "here.txt", kAllowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.check(c.path).verdict, c.verdict);
    }
    EXPECT_EQ(CheckSaveWrite("Save/SaveData01.sav").real, syncedReal + "/SaveData01.sav");

    // The link found in another letter case; and led into the data folder or onto its archive,
    // it is refused as they are.
    for (const auto& [target, verdict] : std::vector<std::pair<std::string, WriteVerdict>>{
             {synced.Path(), kAllowed}, {"Data", kRefused}, {"DATA/BasicData", kRefused}, {"Data.zelk", kRefused}}) {
        SCOPED_TRACE(target);
        fs::remove(game_ / "Save");
        fs::remove(game_ / "SAVE");
        ASSERT_EQ(::symlink(target.c_str(), (game_ / "SAVE").c_str()), 0);
        platform::ForgetGamePathCache();
        EXPECT_EQ(CheckSaveWrite("Save/SaveData01.sav").verdict, verdict);
    }
}

// The player keeps the data on another disk, "Data" a link to it: the data folder's download
// folder takes downloads at its real place there (its name in any letter case, as the start-up
// apply finds it); nothing else of the data does, nor another folder of another spelling, nor
// where a link of the download folder's name leads. Other writes refuse all of it.
TEST_F(Paths, TheDownloadFolderOfALinkedDataFolderTakesDownloadsAtItsRealPlace) {
    TempFolder otherDisk;
    otherDisk.Write("data/BasicData/Game.dat", "data");
    otherDisk.Write("DATA/_NetDownloadData/x.txt", "another folder");
    otherDisk.Write("kept.txt", "kept");
    ASSERT_EQ(::symlink((otherDisk / "data").c_str(), (game_ / "Data").c_str()), 0);
    ASSERT_EQ(::symlink((otherDisk / "data/_NetDownloadData").c_str(), (game_ / "updates").c_str()), 0);
    ASSERT_EQ(::symlink((otherDisk / "DATA/_NetDownloadData").c_str(), (game_ / "other").c_str()), 0);
    const WriteArea area = CurrentWriteArea();
    const WriteArea downloads = CurrentWriteArea(true);
    struct Case {
        std::string path;
        bool allowedToDownloads;
    } cases[] = {
        {"Data/_NetDownloadData/BasicData/Game.dat", true},
        {"data/_netdownloaddata", true},
        {"Data/_NETDOWNLOADDATA/new.txt", true},
        {"updates/x.txt", true},
        {"Data/BasicData/Game.dat", false},
        {"Data/x.txt", false},
        {"Data", false},
        {"Data/_NetDownloadDataX/x", false},
        {"Data/_NetDownloadData/../x.txt", false},
        {"Data/../kept.txt", false},
        {"other/x.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const WriteCheck check = downloads.Check(AbsoluteGamePath(c.path));
        EXPECT_EQ(check.Allowed(), c.allowedToDownloads);
        if (c.allowedToDownloads) {
            EXPECT_EQ(check.real.rfind(platform::RealPath(otherDisk / "data") + "/", 0), 0u);
        }
        EXPECT_FALSE(area.Allows(AbsoluteGamePath(c.path)));
        EXPECT_FALSE(MayWriteGamePath(c.path));
    }

    // A link of the download folder's name leads wherever it was made to lead: not there.
    ASSERT_EQ(::symlink((otherDisk / "DATA").c_str(), (otherDisk / "data/_NetDownloadData").c_str()), 0);
    platform::ForgetGamePathCache();
    EXPECT_FALSE(CurrentWriteArea(true).Allows(AbsoluteGamePath("Data/_NetDownloadData/x.txt")));
}

// The download folder belongs to the data folder, and a slot's file to the folder that "Save"
// leads to, by what the disk says of the folder that holds them, not by how the paths spell it: a
// disk that ignores letter case keeps the spelling an event wrote ("data" for "Data"). Here a link
// stands in for such a spelling on the checked side (the paths checked are real, links followed);
// a folder of another spelling on a disk that keeps case stays another folder.
TEST_F(Paths, TheDataAndSaveFoldersAreKnownByWhatTheDiskSaysNotByTheirSpelling) {
    TempFolder otherDisk;
    game_.Write("Data/BasicData/Game.dat", "data");
    game_.Write("data/other.txt", "another folder");
    otherDisk.Write("Saves/SaveData01.sav", "save");
    ASSERT_EQ(::symlink((game_ / "Data").c_str(), (game_ / "Spelt").c_str()), 0);
    ASSERT_EQ(::symlink((otherDisk / "Saves").c_str(), (game_ / "Save").c_str()), 0);
    ASSERT_EQ(::symlink((otherDisk / "Saves").c_str(), (otherDisk / "SavesSpelt").c_str()), 0);
    WriteArea downloads = CurrentWriteArea(true);
    downloads.downloadDataFolder = game_ / "Spelt";
    WriteArea saves = CurrentWriteArea();
    saves.saveFolder = otherDisk / "SavesSpelt";
    struct Case {
        const WriteArea* area;
        std::string path;
        bool allowed;
    } cases[] = {
        {&downloads, "Data/_NetDownloadData/f.txt", true},
        {&downloads, "Data/_netdownloaddata/sub/f.txt", true},
        {&downloads, "data/_NetDownloadData/f.txt", false},
        {&downloads, "Data/BasicData/_NetDownloadData/f.txt", false},
        {&downloads, "Data/f.txt", false},
        {&saves, "Save/SaveData04.sav", true},
        {&saves, "Save/Sub/SaveData04.sav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.area->Check(game_ / c.path).Allowed(), c.allowed);
    }
}

TEST_F(Paths, RefusedWritesSayWhetherALinkLeadsOut) {
    ErrorPopupHistory().clear();
    ReportRefusedWrite("out/x.txt", "position", false, WriteVerdict::OutThroughLink);
    ReportRefusedWrite("Data/x.txt", "position", false);
    ASSERT_EQ(ErrorPopupHistory().size(), 2u);
    EXPECT_EQ(ErrorPopupHistory()[0],
              "このパス上のリンクがゲームフォルダの外を指しているため、ファイルを書き込めません。\nout/x.txt\nposition");
    EXPECT_EQ(ErrorPopupHistory()[1],
              "Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。\nData/x.txt\nposition");
}

TEST_F(Paths, WritingBelowMyGamesCreatesThePerGameFolder) {
    // The game whose folder below "My Games" the write guard allows.
    const std::string savedTitle = TheBasicSettings.GameTitle();
    TheBasicSettings.stringSettings[BasicSettings::kStringGameTitle] = "Game";
    const std::string path = "<<MYGAMES>>shots/a.jpg";
    std::string base = ExpandMyGamesPath(path, "Game", 1);
    std::string relative = ExpandMyGamesPath(path, "Game", 2);
    EXPECT_EQ(CreatePathDirectories(relative, base), "a.jpg");
    EXPECT_TRUE(platform::IsDirectory(documents_ + "/My Games/Game/shots"));
    ASSERT_TRUE(WriteTextFile("shot", base + relative));
    EXPECT_EQ(ReadFileText(documents_ + "/My Games/Game/shots/a.jpg"), "shot");
    EXPECT_EQ(ReadFileText(platform::ResolveGamePath(ExpandMyGamesPath(path, "Game", 0))), "shot");
    TheBasicSettings.stringSettings[BasicSettings::kStringGameTitle] = savedTitle;
}

TEST_F(Paths, WriteTextFileWritesInTheGameFolderOrFails) {
    EXPECT_TRUE(WriteTextFile("line1\nline2", "DebugLog.txt"));
    EXPECT_EQ(ReadFileText(game_ / "DebugLog.txt"), "line1\nline2");
    EXPECT_TRUE(WriteTextFile("new", "DebugLog.txt"));
    EXPECT_EQ(ReadFileText(game_ / "DebugLog.txt"), "new");
    EXPECT_FALSE(WriteTextFile("x", "missing/folder/file.txt"));
}

TEST_F(Paths, ErrorLogAppendsLinesAndIsDeleted) {
    AppendErrorLog("first");
    AppendErrorLog("second");
    EXPECT_EQ(ReadFileText(game_ / "Game_ErrorLog.txt"), "first\r\nsecond\r\n");
    DeleteErrorLog();
    EXPECT_FALSE(fs::exists(game_ / "Game_ErrorLog.txt"));
    DeleteErrorLog();  // nothing to delete: no error
}

TEST_F(Paths, ErrorLogThatCannotBeOpenedIsKept) {
    // A folder in the log's place cannot be opened for appending; it must survive with its
    // content.
    game_.Write("Game_ErrorLog.txt/kept.txt", "earlier");
    AppendErrorLog("line");
    EXPECT_EQ(ReadFileText(game_ / "Game_ErrorLog.txt/kept.txt"), "earlier");

    // A log that could be deleted but not opened (a link into a folder that is gone) is not
    // deleted and made afresh either.
    TempFolder other;
    BasePath = other.Path() + "/";
    ASSERT_EQ(::symlink("gone/log.txt", (other / "Game_ErrorLog.txt").c_str()), 0);
    AppendErrorLog("line");
    EXPECT_TRUE(fs::is_symlink(other / "Game_ErrorLog.txt"));
    EXPECT_FALSE(fs::exists(other / "gone"));

    // Nor is one that a link leads out of the game folder: the file there stays as it was.
    TempFolder third;
    BasePath = third.Path() + "/";
    other.Write("mine.txt", "mine");
    ASSERT_EQ(::symlink((other / "mine.txt").c_str(), (third / "Game_ErrorLog.txt").c_str()), 0);
    AppendErrorLog("line");
    EXPECT_EQ(ReadFileText(other / "mine.txt"), "mine");
    EXPECT_TRUE(fs::is_symlink(third / "Game_ErrorLog.txt"));
}

// Put in the log's place during play: the same file as one of the player's outside the game, or
// a file of one name that this run did not make. Neither gets a line; its name goes (the file
// outside stays as it was) and the log starts afresh.
TEST_F(Paths, AFileInTheErrorLogsPlaceThatTheRunDidNotMakeGetsNoLinesAndTheLogStartsAfresh) {
    TempFolder outside;
    const std::string mine = outside.Write("mine.txt", "mine");
    const std::string log = game_ / "Game_ErrorLog.txt";
    const std::pair<const char*, std::function<void()>> planted[] = {
        {"hard link", [&] { ASSERT_EQ(::link(mine.c_str(), log.c_str()), 0); }},
        {"fresh file", [&] { fs::rename(game_.Write("fresh.tmp", "planted"), log); }},
    };
    for (const auto& [what, put] : planted) {
        SCOPED_TRACE(what);
        AppendErrorLog("first");
        fs::remove(log);
        put();
        AppendErrorLog("second");
        AppendErrorLog("third");
        EXPECT_EQ(ReadFileText(mine), "mine");
        EXPECT_EQ(fs::hard_link_count(mine), 1u);
        EXPECT_EQ(ReadFileText(log), "second\r\nthird\r\n");
        fs::remove(log);
    }
}

// A link at the log's name led the guard to the file it names, inside the game: a save with a
// second name is neither written nor removed, and the link stays a link.
TEST_F(Paths, ALinkInTheErrorLogsPlaceRemovesNothingItLeadsTo) {
    const std::string save = game_.Write("Save/SaveData01.sav", "save");
    ASSERT_EQ(::link(save.c_str(), (game_ / "Save/Backup.sav").c_str()), 0);
    ASSERT_EQ(::symlink("Save/SaveData01.sav", (game_ / "Game_ErrorLog.txt").c_str()), 0);
    AppendErrorLog("line");
    EXPECT_EQ(ReadFileText(save), "save");
    EXPECT_EQ(fs::hard_link_count(save), 2u);
    EXPECT_TRUE(fs::is_symlink(game_ / "Game_ErrorLog.txt"));
}

TEST_F(Paths, DownloadedFilesReplaceTheGameFiles) {
    game_.Write("Data/BasicData/Game.dat", "old settings");
    game_.Write("Data/MapData/Map001.mps", "old map");
    game_.Write("Data/Picture/keep.png", "untouched");
    game_.Write("Data/_NetDownloadData/BasicData/Game.dat", "new settings");
    game_.Write("Data/_NetDownloadData/mapdata/map001.mps", "new map");  // another letter case
    game_.Write("Data/_NetDownloadData/New/Deep/file.txt", "new file");
    game_.Write("Data/_NetDownloadData/top.txt", "top");

    ApplyDownloadedFiles();

    EXPECT_EQ(ReadFileText(game_ / "Data/BasicData/Game.dat"), "new settings");
    EXPECT_EQ(ReadFileText(game_ / "Data/MapData/Map001.mps"), "new map");
    EXPECT_FALSE(fs::exists(game_ / "Data/mapdata"));
    EXPECT_EQ(ReadFileText(game_ / "Data/Picture/keep.png"), "untouched");
    EXPECT_EQ(ReadFileText(game_ / "Data/New/Deep/file.txt"), "new file");
    EXPECT_EQ(ReadFileText(game_ / "Data/top.txt"), "top");
    EXPECT_FALSE(fs::exists(game_ / "Data/_NetDownloadData"));
}

// The start-up move reads each folder once, however many files a download left: a listing per
// file made each file cost the whole data folder again, on the game thread before its first frame.
TEST_F(Paths, DownloadedFilesMoveThroughOneListingOfEachFolder) {
    constexpr int kPresent = 50;
    constexpr int kDownloaded = 200;
    for (int i = 0; i < kPresent; ++i) game_.Write("Data/Picture/old" + std::to_string(i), "");
    for (int i = 0; i < kDownloaded / 2; ++i) {
        game_.Write("Data/_NetDownloadData/new" + std::to_string(i), "top");
        game_.Write("Data/_NetDownloadData/picture/new" + std::to_string(i), "deep");
    }
    const uint64_t before = platform::FolderNamesListed();
    ApplyDownloadedFiles();
    // Each folder is read once as the source and once as the target.
    EXPECT_LE(platform::FolderNamesListed() - before, 2 * (kPresent + kDownloaded + 10));
    EXPECT_EQ(ReadFileText(game_ / "Data/new99"), "top");
    EXPECT_EQ(ReadFileText(game_ / "Data/Picture/new99"), "deep");
    EXPECT_EQ(platform::ListFolder(game_ / "Data/Picture").size(), static_cast<size_t>(kPresent + kDownloaded / 2));
    EXPECT_FALSE(fs::exists(game_ / "Data/_NetDownloadData"));
}

TEST_F(Paths, DownloadFolderWithLeftoversStaysForTheNextStart) {
    game_.Write("Data/_NetDownloadData/.hidden", "skipped");
    game_.Write("Data/_NetDownloadData/a.txt", "moved");
    // A pipe is no file of the game (the next read of its name would wait on it): it stays.
    ASSERT_EQ(::mkfifo((game_.MakeFolder("Data/_NetDownloadData/Sub") + "/pipe.txt").c_str(), 0600), 0);
    ApplyDownloadedFiles();
    EXPECT_EQ(ReadFileText(game_ / "Data/a.txt"), "moved");
    EXPECT_EQ(ReadFileText(game_ / "Data/_NetDownloadData/.hidden"), "skipped");
    EXPECT_FALSE(fs::exists(fs::symlink_status(game_ / "Data/Sub/pipe.txt")));
    EXPECT_TRUE(fs::is_fifo(game_ / "Data/_NetDownloadData/Sub/pipe.txt"));

    // Nor does a folder move into where a link of its name leads (out of the game, maybe).
    TempFolder outside;
    ASSERT_EQ(::symlink(outside.Path().c_str(), (game_ / "Data/Linked").c_str()), 0);
    game_.Write("Data/_NetDownloadData/Linked/x.txt", "new");
    ApplyDownloadedFiles();
    EXPECT_TRUE(platform::ListFolder(outside.Path()).empty());
    EXPECT_EQ(ReadFileText(game_ / "Data/_NetDownloadData/Linked/x.txt"), "new");
    fs::remove_all(game_ / "Data/_NetDownloadData");

    // A file that would replace a folder fails the move and leaves the rest in place.
    game_.Write("Data/_NetDownloadData/Folder", "a file");
    game_.Write("Data/Folder/inside.txt", "kept");
    game_.Write("Data/_NetDownloadData/zz.txt", "later");
    ApplyDownloadedFiles();
    EXPECT_EQ(ReadFileText(game_ / "Data/Folder/inside.txt"), "kept");
    EXPECT_EQ(ReadFileText(game_ / "Data/_NetDownloadData/zz.txt"), "later");
}

// The download folder is applied only as a folder of its own in the data folder: where a link
// stands at its name (a game's archive may carry one), nothing is moved from where it leads, out
// of the game or inside it; and a link inside the folder moves as the link it is.
TEST_F(Paths, TheDownloadFolderIsAppliedOnlyAsAFolderOfItsOwnAndItsLinksMoveAsLinks) {
    TempFolder outside;
    outside.Write("Notes/mine.txt", "mine");
    outside.Write("Game.dat", "the player's");
    const std::vector<std::string> outsideTree = testsupport::TreeListing(outside.Path());
    game_.Write("Data/Game.dat", "game");
    game_.Write("Other/kept.txt", "kept");
    const std::string download = game_ / "Data/_NetDownloadData";
    // Out of the game, as a path and as the climb that an archive's link would make; and to
    // another folder of the game, both ways.
    for (const std::string& target : {outside.Path(), fs::relative(outside.Path(), game_ / "Data").string(),
                                      game_ / "Other", std::string("../Other")}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(::symlink(target.c_str(), download.c_str()), 0);
        const std::vector<std::string> dataTree = testsupport::TreeListing(game_ / "Data");
        ApplyDownloadedFiles();
        EXPECT_EQ(testsupport::TreeListing(outside.Path()), outsideTree);
        EXPECT_EQ(testsupport::TreeListing(game_ / "Data"), dataTree);
        EXPECT_EQ(ReadFileText(game_ / "Other/kept.txt"), "kept");
        fs::remove(download);
    }

    // Links inside the download folder move as links: what they lead to stays where it is.
    ASSERT_EQ(::symlink((outside / "Notes").c_str(), (game_.MakeFolder("Data/_NetDownloadData") + "/Notes").c_str()),
              0);
    ASSERT_EQ(::symlink((outside / "Game.dat").c_str(), (download + "/Game.dat").c_str()), 0);
    game_.Write("Data/_NetDownloadData/new.txt", "new");
    ApplyDownloadedFiles();
    EXPECT_EQ(testsupport::TreeListing(outside.Path()), outsideTree);
    EXPECT_EQ(fs::read_symlink(game_ / "Data/Notes"), outside / "Notes");
    EXPECT_EQ(fs::read_symlink(game_ / "Data/Game.dat"), outside / "Game.dat");
    EXPECT_EQ(ReadFileText(game_ / "Data/new.txt"), "new");
    EXPECT_FALSE(fs::exists(fs::symlink_status(download)));
}

TEST_F(Paths, MoveDirectoryContentsRefusesBadFolders) {
    game_.Write("src/a.txt", "a");
    EXPECT_FALSE(MoveDirectoryContents(nullptr, (game_ / "dst").c_str()));
    EXPECT_FALSE(MoveDirectoryContents((game_ / "missing").c_str(), (game_ / "dst").c_str()));
    EXPECT_FALSE(MoveDirectoryContents((game_ / "src").c_str(), (game_ / "SRC/").c_str()));
    // Into a folder of its own: refused instead of recursing without end.
    EXPECT_FALSE(MoveDirectoryContents((game_ / "src").c_str(), (game_ / "src/inner").c_str()));
    EXPECT_EQ(ReadFileText(game_ / "src/a.txt"), "a");
    EXPECT_TRUE(MoveDirectoryContents((game_ / "src").c_str(), (game_ / "dst").c_str()));
    EXPECT_EQ(ReadFileText(game_ / "dst/a.txt"), "a");
    EXPECT_FALSE(fs::exists(game_ / "src/a.txt"));
}

TEST_F(Paths, CompareFileNamesNoCaseIgnoresAsciiCase) {
    EXPECT_EQ(CompareFileNamesNoCase("Data/Map.MPS", "data/map.mps"), 0);
    EXPECT_EQ(CompareFileNamesNoCase("ゲーム/A", "ゲーム/a"), 0);
    EXPECT_LT(CompareFileNamesNoCase("a", "b"), 0);
    EXPECT_GT(CompareFileNamesNoCase("ab", "a"), 0);
}

TEST_F(Paths, ConvertChipNumberMapsTheCommandNumbering) {
    ChipNumberErrorPosition = [] { return std::string("[position]"); };
    struct Case {
        int number;
        int chip;
        bool reported;
    } cases[] = {
        {0, 0, false},   {7, 7, false},    {8, 32, false},   {100, 124, false},
        {-11, 8, false}, {-34, 31, false}, {-20, 17, false}, {-10, 0, true},
        {-1, 0, true},   {-35, 0, true},   {INT_MIN, 0, true},
        {INT_MAX, INT_MIN + 23, false},  // wraps as a 32-bit addition, without overflowing
    };
    for (const Case& c : cases) {
        ErrorPopupHistory().clear();
        EXPECT_EQ(ConvertChipNumber(c.number), c.chip) << c.number;
        EXPECT_EQ(ErrorPopupHistory().size(), c.reported ? 1u : 0u) << c.number;
    }
    ErrorPopupHistory().clear();
    ConvertChipNumber(-10);
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_EQ(ErrorPopupHistory()[0],
              "変換しようとしたチップ番号 [-10]\nチップ番号変換に失敗しました、開発者に連絡してください\n[position]");
}

}  // namespace
