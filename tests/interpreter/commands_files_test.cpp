#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/basic_settings.h"
#include "data/paths.h"
#include "interpreter/command_codes.h"
#include "interpreter/commands/files.h"
#include "interpreter/variable_store.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/process.h"
#include "platform/window.h"
#include "save/save_manager.h"
#include "services/game_ini.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/data_path_scope.h"
#include "support/fresh_graphics.h"
#include "support/interpreter_world.h"
#include "support/records_writer.h"
#include "support/screen_globals_scope.h"
#include "support/temp_folder.h"
#include "support/variable_numbers.h"

namespace {

namespace fs = std::filesystem;
using testsupport::kNormalVariable0;
using testsupport::kStringVariable0;

using testsupport::CommandList;
using testsupport::Plain;
using testsupport::ReadFileText;
using testsupport::TempFolder;

constexpr int kFileOperation = static_cast<int>(CommandCode::FileOperation);
constexpr int kSystemEx = static_cast<int>(CommandCode::SystemEx);

// The messages, as the popups' first lines begin.
constexpr const char* kOutsideMessage = "エラー：ゲームフォルダ外部には";
constexpr const char* kDataFolderMessage = "Dataフォルダ内の操作";
constexpr const char* kLinkOutMessage = "このパス上のリンクがゲームフォルダの外を指している";
constexpr const char* kCopyMessage = "ファイルのコピーに失敗しました。";

EventCommand WithStrings(EventCommand command, std::vector<std::string> strings) {
    command.strings = std::move(strings);
    return command;
}
EventCommand FileOperation(int operation, std::vector<std::string> paths, int value = 0) {
    return WithStrings(Plain(kFileOperation, {operation, value}), std::move(paths));
}
EventCommand SystemEx(int operation, const std::string& text) {
    return WithStrings(Plain(kSystemEx, {operation}), {text});
}

// HOME (and so the Documents folder) in a folder of the test's own.
class HomeScope {
public:
    explicit HomeScope(const std::string& home) {
        if (const char* value = std::getenv("HOME")) oldHome_ = value;
        if (const char* value = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = value;
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ~HomeScope() {
        ::setenv("HOME", oldHome_.c_str(), 1);
        if (oldConfig_) ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    }

private:
    std::string oldHome_;
    std::optional<std::string> oldConfig_;
};

// A game folder (the world's) with its data folder "Data/" and a game titled "Quest".
class FileCommandsTest : public ::testing::Test {
protected:
    FileCommandsTest() : data_(world.folder / "Data/") {
        TheBasicSettings.stringSettings[BasicSettings::kStringGameTitle] = "Quest";
    }

    // Runs the commands in one frame; the popups they showed, each cut to its first two lines.
    std::vector<std::string> Run(std::vector<EventCommand> commands) {
        EventInterpreter interpreter;
        interpreter.ownCommands = CommandList(std::move(commands));
        interpreter.Start(interpreter.ownCommands, -1, -1);
        world.RunFrame(interpreter);
        EXPECT_FALSE(interpreter.IsRunning());
        std::vector<std::string> popups;
        for (const std::string& popup : world.TakePopups()) popups.push_back(popup.substr(0, popup.rfind('\n')));
        return popups;
    }
    bool Exists(const std::string& relative) const { return platform::GamePathExists(world.folder / relative); }

    testsupport::InterpreterWorld world;

private:
    testsupport::DataPathScope data_;
};

TEST_F(FileCommandsTest, CopiesReplaceOnlyWithACompleteCopyAndACopyOntoItselfKeepsTheFile) {
    world.folder.Write("Save/a.sav", "new");
    world.folder.Write("Save/b.sav", "old");
    world.folder.Write("Save/self.sav", "mine");
    EXPECT_TRUE(
        Run({FileOperation(2, {"Save/a.sav", "Save\\b.sav"}), FileOperation(2, {"Save/a.sav", "Backup/x/a.sav"}),
             FileOperation(2, {"Save/self.sav", "save/SELF.sav"}), SystemEx(18, "Save/a.sav>>Save/c.sav"),
             SystemEx(18, "Save/self.sav>>Save/self.sav")})
            .empty());
    EXPECT_EQ(ReadFileText(world.folder / "Save/b.sav"), "new");
    // The destination's folders are made; the name may differ in letter case and separators.
    EXPECT_EQ(ReadFileText(world.folder / "Backup/x/a.sav"), "new");
    EXPECT_EQ(ReadFileText(world.folder / "Save/self.sav"), "mine");
    EXPECT_EQ(ReadFileText(world.folder / "Save/c.sav"), "new");

    // A path from a string variable: its compiled backslash is a separator again.
    SetStringVariable(kStringVariable0,
                      "Backup\x01\x02\x01"
                      "c.sav");
    EXPECT_TRUE(Run({FileOperation(2, {"Save/a.sav", "\\s[0]"})}).empty());
    EXPECT_EQ(ReadFileText(world.folder / "Backup/c.sav"), "new");

    // A missing source is reported with its error number and leaves the destination alone.
    std::vector<std::string> popups = Run({FileOperation(2, {"Save/none.sav", "Save/b.sav"})});
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], std::string(kCopyMessage) + "\nSave/none.sav => Save/b.sav   / Error 2");
    EXPECT_EQ(ReadFileText(world.folder / "Save/b.sav"), "new");
    EXPECT_EQ(platform::ListFolder(world.folder / "Save").size(), 4u);

    // The system extension reports only a text without ">>", and copies nothing then.
    popups = Run({SystemEx(18, "Save/none.sav>>Save/b.sav"), SystemEx(18, "Save/a.sav=>Save/d.sav")});
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].substr(0, popups[0].find('\n')), "[Copy Error] Not found \">>\"");
    EXPECT_FALSE(Exists("Save/d.sav"));
}

TEST_F(FileCommandsTest, DeletesOutsideTheDataFolderAndSaysWhatItCannotDelete) {
    testsupport::TempFolder home;
    HomeScope homeScope(home.Path());
    world.folder.Write("Data/Map/x.mps", "map");
    world.folder.Write("Data.zelk", "archive");
    world.folder.Write("Database.txt", "not data");
    world.folder.MakeFolder("Folder");
    // Two saves, cached, with a variable write pending.
    for (int value : {5, 6}) {
        FlushDirtySaves();
        WriteSavedIntVariable(1, kNormalVariable0, value, kDefaultSaveName);
        WriteSavedIntVariable(0, kNormalVariable0, value, "<<MYGAMES>>x.sav");
    }
    ASSERT_TRUE(Exists("Save/SaveData01.sav"));
    ASSERT_TRUE(platform::GamePathExists(home / "Documents/My Games/Quest/x.sav"));
    EXPECT_TRUE(Run({FileOperation(3, {"save\\savedata01.sav"}), FileOperation(3, {"Save/none.sav"}),
                     FileOperation(3, {"Database.txt"}), FileOperation(3, {"<<MYGAMES>>x.sav"})})
                    .empty());
    EXPECT_FALSE(Exists("Database.txt"));
    // The deleted saves are forgotten: no pending write brings them back, no read answers from them.
    FlushDirtySaves();
    EXPECT_FALSE(Exists("Save/SaveData01.sav"));
    EXPECT_FALSE(platform::GamePathExists(home / "Documents/My Games/Quest/x.sav"));
    EXPECT_EQ(ReadSavedIntVariable(1, kNormalVariable0, kDefaultSaveName), 0);
    EXPECT_EQ(ReadSavedIntVariable(0, kNormalVariable0, "<<MYGAMES>>x.sav"), 0);

    // The data folder by any spelling, and the archive that stands for it, are refused.
    for (const char* path : {"data/Map/x.mps", "DATA/x", "Data\\Map\\x.mps", "Data.zelk", "data.ZELK", "Data"}) {
        SCOPED_TRACE(path);
        std::vector<std::string> popups = Run({FileOperation(3, {path})});
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].rfind(kDataFolderMessage, 0), 0u) << popups[0];
        EXPECT_EQ(popups[0].substr(popups[0].find('\n') + 1), path);
    }
    EXPECT_TRUE(Exists("Data/Map/x.mps"));
    EXPECT_TRUE(Exists("Data.zelk"));

    // What cannot be deleted is said, with the system's error number.
    std::vector<std::string> popups = Run({FileOperation(3, {"Folder"})});
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "ファイルの削除に失敗しました。\nFolder   / Error 21");
}

// A delete removes the name as the event wrote it: the guard looks at the real folder that holds
// the name, never at where a link there leads.
TEST_F(FileCommandsTest, ADeleteLooksAtTheFolderThatHoldsTheNameNotWhereALinkLeads) {
    TempFolder outside;
    TempFolder otherDisk;
    outside.Write("mine.txt", "mine");
    world.folder.Write("Notes/kept.txt", "kept");
    world.folder.MakeFolder("Data");
    ASSERT_EQ(::symlink((outside / "mine.txt").c_str(), (world.folder / "out.txt").c_str()), 0);
    ASSERT_EQ(::symlink("../Notes/kept.txt", (world.folder / "Data/note.lnk").c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (world.folder / "outdir").c_str()), 0);
    // A player's save folder on another disk.
    otherDisk.Write("SaveData01.sav", "save");
    ASSERT_EQ(::symlink(otherDisk.Path().c_str(), (world.folder / "Save").c_str()), 0);
    struct Case {
        std::string path;
        const char* message;  // nullptr: deleted without a word
    } cases[] = {
        {"out.txt", nullptr},
        {"Data/note.lnk", kDataFolderMessage},
        {"outdir/mine.txt", kLinkOutMessage},
        {"Save/SaveData01.sav", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<std::string> popups = Run({FileOperation(3, {c.path})});
        ASSERT_EQ(popups.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(popups[0].rfind(c.message, 0), 0u) << popups[0];
        }
        EXPECT_EQ(fs::exists(fs::symlink_status(world.folder / c.path)), c.message != nullptr);
    }
    EXPECT_EQ(ReadFileText(outside / "mine.txt"), "mine");
    EXPECT_EQ(ReadFileText(world.folder / "Notes/kept.txt"), "kept");
    EXPECT_TRUE(fs::is_symlink(world.folder / "Save"));
    EXPECT_TRUE(platform::ListFolder(otherDisk.Path()).empty());
}

// The data folder as the path is written: "Data/up/..." names the data folder even where "up" is
// a link back to the game folder. And the data folder and its archive kept elsewhere through
// links of their names are neither deleted nor replaced, by any spelling.
TEST_F(FileCommandsTest, TheDataFolderIsRefusedAsWrittenAndAsALinkOfItsName) {
    TempFolder otherDisk;
    otherDisk.Write("data/Map/x.mps", "map");
    otherDisk.Write("Data.zelk", "archive");
    fs::remove_all(world.folder / "Data");
    ASSERT_EQ(::symlink((otherDisk / "data").c_str(), (world.folder / "Data").c_str()), 0);
    ASSERT_EQ(::symlink((otherDisk / "Data.zelk").c_str(), (world.folder / "Data.zelk").c_str()), 0);
    ASSERT_EQ(::symlink(world.folder.Path().c_str(), (otherDisk / "data/up").c_str()), 0);
    world.folder.Write("Save/SaveData01.sav", "save");
    world.folder.Write("notes.txt", "notes");
    world.folder.Write("source.txt", "copied");
    const std::vector<std::string> otherTree = testsupport::TreeListing(otherDisk.Path());
    struct Case {
        EventCommand command;
        const char* message;  // how the refusal begins; nullptr where a link out is named instead
    };
    const Case cases[] = {
        {FileOperation(3, {"Data/up/Save/SaveData01.sav"}), kDataFolderMessage},
        {FileOperation(3, {"data/up/notes.txt"}), kDataFolderMessage},
        {FileOperation(3, {"Data"}), kDataFolderMessage},
        {FileOperation(3, {"data"}), kDataFolderMessage},
        {FileOperation(3, {"DATA/"}), kDataFolderMessage},
        {FileOperation(3, {"Data\\"}), kDataFolderMessage},
        {FileOperation(3, {"Data.zelk"}), kDataFolderMessage},
        {FileOperation(3, {"data.ZELK"}), kDataFolderMessage},
        {FileOperation(2, {"source.txt", "Data.zelk"}), kLinkOutMessage},
        {FileOperation(2, {"source.txt", "Data"}), kLinkOutMessage},
        {SystemEx(18, "source.txt>>DATA.zelk"), kLinkOutMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.strings.back());
        const std::vector<std::string> popups = Run({c.command});
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].rfind(c.message, 0), 0u) << popups[0];
    }
    EXPECT_EQ(testsupport::TreeListing(otherDisk.Path()), otherTree);
    EXPECT_TRUE(fs::is_symlink(world.folder / "Data"));
    EXPECT_TRUE(fs::is_symlink(world.folder / "Data.zelk"));
    EXPECT_EQ(ReadFileText(world.folder / "Save/SaveData01.sav"), "save");
    EXPECT_EQ(ReadFileText(world.folder / "notes.txt"), "notes");
}

TEST_F(FileCommandsTest, NoWriterReachesTheDataFolderOrItsArchiveOrLeavesThroughALink) {
    world.folder.Write("Data/Map/x.mps", "map");
    world.folder.Write("Data.zelk", "archive");
    world.folder.Write("Save/a.sav", "save");
    TempFolder outside;
    ASSERT_EQ(::symlink((world.folder / "Data").c_str(), (world.folder / "toData").c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (world.folder / "out").c_str()), 0);
    SetStringVariable(kStringVariable0, "text");
    // Every command that writes a file an event names, with the path in its place.
    const auto writers = [](const std::string& path) {
        using testsupport::Command;
        constexpr int kCsvExportOfTheVariableDatabase = 1 << 12;
        return std::vector<EventCommand>{
            FileOperation(0, {path}),
            FileOperation(1, {path}),
            FileOperation(2, {"Save/a.sav", path}),
            FileOperation(3, {path}),
            FileOperation(4, {path}),
            SystemEx(16, path),
            SystemEx(17, path),
            SystemEx(18, "Save/a.sav>>" + path),
            Command(static_cast<int>(CommandCode::StringOperation), {kStringVariable0, 0x600, 0}, {path, ""}),
            Command(static_cast<int>(CommandCode::DatabaseCsv), {0, 0, 0, kCsvExportOfTheVariableDatabase, 1}, {path}),
            Command(static_cast<int>(CommandCode::SaveLoad), {0, kStringVariable0 + 1}),
            Command(static_cast<int>(CommandCode::WriteSaveData), {5, kStringVariable0 + 1, kNormalVariable0}),
            Command(static_cast<int>(CommandCode::Download), {0, 0}, {"http://localhost:9/x.txt", path}),
        };
    };
    for (const std::string path : {"Data/Map/x.mps", "data\\MAP\\X.MPS", "Data//Map/new.png", "DATA/new.png",
                                   "Data.zelk", "data.ZELK", "toData/Map/x.mps", "out/x.txt", "out/sub/"}) {
        SCOPED_TRACE(path);
        // A name the player could type for a save.
        SetStringVariable(kStringVariable0 + 1, path);
        const std::vector<EventCommand> commands = writers(path);
        const std::vector<std::string> popups = Run(commands);
        ASSERT_EQ(popups.size(), commands.size());
        // A link that leads out of the game folder is named as the reason.
        const char* message = path.rfind("out/", 0) == 0 ? kLinkOutMessage : kDataFolderMessage;
        for (const std::string& popup : popups) {
            EXPECT_EQ(popup.rfind(message, 0), 0u) << popup;
            EXPECT_EQ(popup.substr(popup.find('\n') + 1), path);
        }
    }
    EXPECT_EQ(ReadFileText(world.folder / "Data/Map/x.mps"), "map");
    EXPECT_EQ(ReadFileText(world.folder / "Data.zelk"), "archive");
    EXPECT_EQ(platform::ListFolder(world.folder / "Data").size(), 1u);
    EXPECT_EQ(platform::ListFolder(world.folder / "Data/Map").size(), 1u);
    EXPECT_TRUE(platform::ListFolder(outside.Path()).empty());
    EXPECT_TRUE(TheSaveManager.pendingWrites.empty());
    // Reading from the data folder stays allowed: a copy takes a data file as its source.
    EXPECT_TRUE(Run({FileOperation(2, {"data\\map\\x.mps", "Save/map.bak"})}).empty());
    EXPECT_EQ(ReadFileText(world.folder / "Save/map.bak"), "map");
}

// A player's link to a file inside the game folder: every writer puts its bytes into the file the
// link leads to, and the link stays a link.
TEST_F(FileCommandsTest, WritesThroughALinkToAFileLandInItsTargetAndKeepTheLink) {
    testsupport::ScreenGlobalsScope screen;
    testsupport::FreshGraphics graphics;
    ScreenWidth = 8;
    ScreenHeight = 8;
    ASSERT_TRUE(platform::OpenWindow(ScreenWidth, ScreenHeight, 32));
    world.folder.Write("source.txt", "copied");
    SetStringVariable(kStringVariable0, "text");
    constexpr int kCsvExportOfTheVariableDatabase = 1 << 12;
    struct Case {
        EventCommand command;
        std::string begins;  // how the target begins afterwards
    } cases[] = {
        {testsupport::Command(static_cast<int>(CommandCode::StringOperation), {kStringVariable0, 0x600, 0},
                              {"alias.txt", ""}),
         "text"},
        {testsupport::Command(static_cast<int>(CommandCode::DatabaseCsv), {0, 0, 0, kCsvExportOfTheVariableDatabase, 1},
                              {"alias.txt"}),
         ""},
        {FileOperation(2, {"source.txt", "alias.txt"}), "copied"},
        {SystemEx(18, "source.txt>>ALIAS.txt"), "copied"},
        {FileOperation(4, {"alias.txt"}), "\x89PNG"},
        {SystemEx(17, "alias.txt"), "\xFF\xD8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begins);
        world.folder.Write("real/target.txt", "old");
        fs::remove(world.folder / "alias.txt");
        ASSERT_EQ(::symlink("real/target.txt", (world.folder / "alias.txt").c_str()), 0);
        EXPECT_TRUE(Run({c.command}).empty());
        EXPECT_TRUE(fs::is_symlink(world.folder / "alias.txt"));
        const std::string written = ReadFileText(world.folder / "real/target.txt");
        EXPECT_NE(written, "old");
        EXPECT_EQ(written.rfind(c.begins, 0), 0u);
        EXPECT_EQ(platform::ListFolder(world.folder / "real").size(), 1u);
    }
}

TEST_F(FileCommandsTest, TheFoldersOfADeepPathCostWorkInProportionToTheirDepth) {
    for (int levels : {40, 320}) {
        SCOPED_TRACE(levels);
        std::string path = "Deep" + std::to_string(levels) + "/";
        for (int i = 0; i < levels; ++i) path += "level/";
        const uint64_t before = platform::PathLookupCount();
        EXPECT_TRUE(Run({FileOperation(1, {path})}).empty());
        EXPECT_LE(platform::PathLookupCount() - before, 4u * static_cast<uint64_t>(levels) + 64);
        EXPECT_TRUE(platform::IsDirectory(world.folder / path));
    }
}

TEST_F(FileCommandsTest, PathsLeadingOutOfTheGameFolderAreRefusedBeforeAnythingIsMade) {
    world.folder.Write("Save/a.sav", "keep");
    for (const std::string path : {"../x/a.txt", "x/../../a.txt", "/tmp/a.txt", "\\x\\a.txt", "C:/a.txt", "a%20/b.txt",
                                   "./a/b.txt", "a/.\\b.txt"}) {
        SCOPED_TRACE(path);
        const std::vector<EventCommand> commands = {
            FileOperation(0, {path}),
            FileOperation(1, {path + "/"}),
            FileOperation(2, {"Save/a.sav", path}),
            FileOperation(2, {path, "Save/a.sav"}),
            FileOperation(3, {path}),
            FileOperation(4, {path}),
            SystemEx(16, path),
            SystemEx(17, path),
            SystemEx(18, "Save/a.sav>>" + path),
            SystemEx(18, path + ">>Save/a.sav"),
        };
        std::vector<std::string> popups = Run(commands);
        ASSERT_EQ(popups.size(), commands.size());
        for (const std::string& popup : popups) EXPECT_EQ(popup.rfind(kOutsideMessage, 0), 0u) << popup;
    }
    std::vector<std::string> names = platform::ListFolder(world.folder.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Game_ErrorLog.txt", "Save"}));
    EXPECT_EQ(ReadFileText(world.folder / "Save/a.sav"), "keep");
}

TEST_F(FileCommandsTest, FoldersAreMadeAsThePathNamesThem) {
    testsupport::TempFolder home;
    HomeScope homeScope(home.Path());
    EXPECT_TRUE(Run({FileOperation(1, {"Shots/2024/"}), FileOperation(1, {"Logs\\today\\file.txt"}),
                     FileOperation(1, {"<<MYGAMES>>Saves/"}), SystemEx(16, "One"), SystemEx(16, "Two/Three")})
                    .empty());
    EXPECT_TRUE(platform::IsDirectory(world.folder / "Shots/2024"));
    // A last component without a separator after it is a file's name.
    EXPECT_TRUE(platform::IsDirectory(world.folder / "Logs/today"));
    EXPECT_FALSE(Exists("Logs/today/file.txt"));
    EXPECT_TRUE(platform::IsDirectory(home / "Documents/My Games/Quest/Saves"));
    // The system extension makes one folder, never its parents.
    EXPECT_TRUE(platform::IsDirectory(world.folder / "One"));
    EXPECT_FALSE(Exists("Two"));

    // Through a link to another folder of the game, the folders are made where it leads, and a
    // text file lands there; a link out of the game folder makes nothing outside.
    TempFolder outside;
    world.folder.MakeFolder("Real");
    ASSERT_EQ(::symlink("Real", (world.folder / "Alias").c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (world.folder / "Out").c_str()), 0);
    SetStringVariable(kStringVariable0, "text");
    const std::vector<std::string> popups =
        Run({FileOperation(1, {"Alias/made/"}),
             testsupport::Command(static_cast<int>(CommandCode::StringOperation), {kStringVariable0, 0x600, 0},
                                  {"Alias/deep/er/note.txt", ""}),
             FileOperation(1, {"Out/made/"})});
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].rfind(kLinkOutMessage, 0), 0u) << popups[0];
    EXPECT_TRUE(platform::IsDirectory(world.folder / "Real/made"));
    EXPECT_EQ(ReadFileText(world.folder / "Real/deep/er/note.txt"), "text");
    EXPECT_TRUE(fs::is_symlink(world.folder / "Alias"));
    EXPECT_TRUE(platform::ListFolder(outside.Path()).empty());
}

TEST_F(FileCommandsTest, TheFrameWaitGrowsByTheValueAndNeverFallsBelowNothing) {
    // Literals, and the extremes through normal variables 0 and 1.
    SetNumberVariable(kNormalVariable0, INT_MAX);
    SetNumberVariable(kNormalVariable0 + 1, INT_MIN);
    struct Step {
        int value;
        int wait;
    } steps[] = {{100, 100},
                 {-30, 70},
                 {-100000, 0},
                 {kNormalVariable0, INT_MAX},
                 {kNormalVariable0, INT_MAX},
                 {kNormalVariable0 + 1, 0}};
    for (const Step& step : steps) {
        Run({FileOperation(5, {}, step.value)});
        EXPECT_EQ(ShellState.ExtraFrameWait, step.wait) << step.value;
    }
}

TEST_F(FileCommandsTest, ScreenshotsHoldTheDrawnScreen) {
    testsupport::ScreenGlobalsScope screen;
    testsupport::FreshGraphics graphics;
    testsupport::TempFolder home;
    HomeScope homeScope(home.Path());
    ScreenWidth = 64;
    ScreenHeight = 48;
    ASSERT_TRUE(platform::OpenWindow(ScreenWidth, ScreenHeight, 32));
    platform::PixelBuffer& back = platform::BackBuffer();
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x)
            back.pixels[static_cast<size_t>(y) * back.width + x] = 0xFF000000u | (x * 4u << 16) | (y * 5u << 8) | 0x80u;
    const platform::PixelBuffer drawn = back;
    // A draw target other than the screen does not change what is saved, and stays the target.
    const int image = platform::MakeScreenImage(8, 8, false);
    ASSERT_GT(image, 0);
    platform::SetDrawTarget(image);
    world.folder.Write("Save/a.png", "old");
    EXPECT_TRUE(
        Run({FileOperation(4, {"Save/a.png"}), FileOperation(0, {"<<MYGAMES>>shots/a.jpg"}), SystemEx(17, "fine.jpg")})
            .empty());
    EXPECT_EQ(platform::DrawTarget(), image);

    auto decode = [](const std::string& path) {
        std::optional<std::vector<uint8_t>> bytes = platform::ReadFileBytes(path);
        return bytes ? platform::DecodeImage(bytes->data(), bytes->size()) : std::nullopt;
    };
    std::optional<platform::PixelBuffer> png = decode(world.folder / "Save/a.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixels, drawn.pixels);
    for (const std::string& path : {home / "Documents/My Games/Quest/shots/a.jpg", world.folder / "fine.jpg"}) {
        SCOPED_TRACE(path);
        std::optional<platform::PixelBuffer> jpeg = decode(path);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(jpeg->width, 64);
        EXPECT_EQ(jpeg->height, 48);
    }

    // A screenshot that cannot be written says so, naming the path below its base.
    world.folder.MakeFolder("Taken.png");
    std::vector<std::string> popups = Run({FileOperation(4, {"Taken.png"})});
    EXPECT_EQ(popups, (std::vector<std::string>{"スクリーンショットの保存に失敗しました.\nTaken.png"}));
    platform::CloseWindow();
}

TEST_F(FileCommandsTest, TheChipImageTableTakesEntriesByChipNumberUpToTheLastTile) {
    struct Case {
        std::string text;
        size_t entry;  // 0: nothing changes
        std::string name;
        int x, y, frames, duration;
    } cases[] = {
        {"grass.png=>40,2,-4/3,10", 41, "grass.png", 2, -4, 3, 10},
        // Without the part after "/" one frame of one frame; a lone chip number is x and y too.
        {"water.png=>40,2,-4", 41, "water.png", 2, -4, 1, 1},
        {"wall.png=>7", 8, "wall.png", 7, 7, 1, 1},
        {"a.png=> 5 , 1x,+2/0,-3", 6, "a.png", 1, 2, 1, 1},
        {"last.png=>100031,0,0", 100032, "last.png", 0, 0, 1, 1},
        {"a.png=>0,1,1", 0, "", 0, 0, 0, 0},
        {"a.png=>-1,1,1", 0, "", 0, 0, 0, 0},
        {"a.png=>tree", 0, "", 0, 0, 0, 0},
        {"a.png=>100032", 0, "", 0, 0, 0, 0},
        {"a.png=>2147483647", 0, "", 0, 0, 0, 0},
        {"a.png=>99999999999", 0, "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CurrentScreenState = ScreenState();
        ShellState.TileImageReloadPending = 0;
        EXPECT_TRUE(Run({SystemEx(20, c.text)}).empty());
        const ScreenState& s = CurrentScreenState;
        if (c.entry == 0) {
            EXPECT_TRUE(s.mapSettingFiles.empty());
            EXPECT_EQ(ShellState.TileImageReloadPending, 0);
            continue;
        }
        for (size_t size : {s.mapSettingFiles.size(), s.mapSettingFirst.size(), s.mapSettingSecond.size(),
                            s.mapSettingThird.size(), s.mapSettingFourth.size()})
            EXPECT_EQ(size, c.entry + 1);
        EXPECT_EQ(s.mapSettingFiles[c.entry], c.name);
        EXPECT_EQ(s.mapSettingFirst[c.entry], c.x);
        EXPECT_EQ(s.mapSettingSecond[c.entry], c.y);
        EXPECT_EQ(s.mapSettingThird[c.entry], c.frames);
        EXPECT_EQ(s.mapSettingFourth[c.entry], c.duration);
        EXPECT_EQ(ShellState.TileImageReloadPending, 1);
    }

    // A text without "=>" is reported and changes nothing; "RESET" empties the table.
    std::vector<std::string> popups = Run({SystemEx(20, "grass.png=>40"), SystemEx(20, "grass.png 40")});
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].substr(0, popups[0].find('\n')), "[MapSetting Error] Not found \"=>\"");
    EXPECT_EQ(CurrentScreenState.mapSettingFiles.size(), 42u);
    ShellState.TileImageReloadPending = 0;
    Run({SystemEx(20, "RESET")});
    EXPECT_TRUE(CurrentScreenState.mapSettingFiles.empty());
    EXPECT_TRUE(CurrentScreenState.mapSettingFirst.empty());
    EXPECT_TRUE(CurrentScreenState.mapSettingFourth.empty());
    EXPECT_EQ(ShellState.TileImageReloadPending, 1);
}

// The restart ends the process: it runs in a child process of the test, whose new program start
// is replaced by one that notes what it was asked to start and whether the pending save and
// "Game.ini" were written before.
TEST_F(FileCommandsTest, TheRestartWritesSavesAndGameIniAndStartsTheProgramAgainWithItsArguments) {
    for (const EventCommand& restart : {Plain(static_cast<int>(CommandCode::Restart)), SystemEx(14, "")}) {
        SCOPED_TRACE(restart.Code());
        // The program lies in the game's folder, as it runs.
        platform::SetProgramPath(world.folder / "Game");
        platform::SetProgramArguments({"Test_Of_Main", "-f", "my data"});
        TempFolder notes;
        const std::string note = notes / "started";
        const std::string save = world.folder / "Save/SaveData01.sav";
        const std::string ini = world.folder / "Game.ini";
        platform::SetProcessStarter(
            [note, save, ini](const std::string& path, const std::vector<std::string>& arguments) {
                std::string text = path;
                for (const std::string& argument : arguments) text += "|" + argument;
                text += "|save:" + std::to_string(ReadFileText(save).size() > 0);
                text += "|ini:" + ReadFileText(ini).substr(0, 19);
                return platform::WriteFileBytes(note, text.data(), text.size());
            });
        GameIniReadStatus = GameIniStatus::Missing;
        platform::ForgetGamePathCache();
        EXPECT_EXIT(
            {
                WriteSavedIntVariable(1, kNormalVariable0, 5, kDefaultSaveName);
                Run({restart, FileOperation(1, {"NotReached/"})});
            },
            ::testing::ExitedWithCode(0), "");
        const std::string started = ReadFileText(note);
        EXPECT_EQ(started.substr(0, started.find("|ini:")), world.folder / "Game|Test_Of_Main|-f|my data|save:1");
        EXPECT_NE(started.find("Start=0"), std::string::npos) << started;
        EXPECT_FALSE(Exists("NotReached"));
        std::remove(save.c_str());
        std::remove(ini.c_str());
        GameIniReadStatus = GameIniStatus::NotRead;
        platform::SetProcessStarter(nullptr);
        platform::SetProgramArguments({});
        platform::SetProgramPath("");
    }
}

}  // namespace
