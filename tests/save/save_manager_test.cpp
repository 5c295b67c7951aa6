#include "save/save_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/archive_layer.h"
#include "data/data_cursor.h"
#include "data/data_file_header.h"
#include "data/database_access.h"
#include "data/map_data.h"
#include "data/paths.h"
#include "data/save_file.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "save/save_snapshot.h"
#include "services/input_replay.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/map_save_writer.h"
#include "support/memory_budget_scope.h"
#include "support/records_writer.h"
#include "support/save_file_writer.h"
#include "support/save_game_world.h"
#include "support/variable_numbers.h"

namespace {

using namespace testsupport;

std::vector<uint8_t> FileBytes(const std::string& path) {
    const std::string text = ReadFileText(path);
    return {text.begin(), text.end()};
}

// The parts of a save file's body: what follows the start mark, the title and the version, up to
// the end mark.
std::vector<uint8_t> PartsOf(const std::vector<uint8_t>& file) {
    const std::vector<uint8_t> body = SaveFileBody(file);
    if (body.size() < 6) return {};
    const size_t titleLength = body[1] | (body[2] << 8);
    return {body.begin() + 3 + static_cast<long>(titleLength) + 2, body.end() - 1};
}

// Fills a default save into a numbered slot of the game folder.
void PutSave(SaveGameWorld& world, int slot, const SaveFileContent& save = DefaultSaveContent(142)) {
    const std::vector<uint8_t> bytes = SaveFileBytes(save);
    world.folder.Write(SaveFilePath(slot, kDefaultSaveName), bytes.data(), bytes.size());
}

// Restores the injected file faults at the end of a test.
struct FaultScope {
    ~FaultScope() { platform::SetFileWriteFault(platform::FileWriteFault::None); }
};

// Points the user's Documents folder into a test folder.
class DocumentsScope {
public:
    explicit DocumentsScope(const std::string& folder) {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        config_.Write("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + folder + "\"\n");
        setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    }
    ~DocumentsScope() {
        if (hadOld_)
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    TempFolder config_;
    bool hadOld_ = false;
    std::string old_;
};

TEST(SaveManager, SaveWritesTheLiveGameIntoTheNumberedFile) {
    SaveGameWorld world;
    world.RunFrames(2);
    Variables.series[0][4] = 4444;
    ASSERT_TRUE(TheSaveManager.Save(3, kDefaultSaveName));
    const std::vector<uint8_t> file = FileBytes(world / "Save/SaveData03.sav");
    EXPECT_EQ(PartsOf(file), LiveGameParts());
    EXPECT_EQ(CurrentScreenState.currentSaveNumber, 3);
    // Only the save in the folder: the staged file went into its place.
    EXPECT_EQ(platform::ListFolder(world / "Save"), (std::vector<std::string>{"SaveData03.sav"}));
    EXPECT_EQ(ReadSavedIntVariable(3, kNormalVariable0 + 4, kDefaultSaveName), 4444);
}

TEST(SaveManager, SavedVariablesComeFromTheCacheAndChangesAreWrittenOnceAtTheEndOfTheFrame) {
    SaveGameWorld world;
    PutSave(world, 2);
    EXPECT_EQ(ReadSavedIntVariable(2, kNormalVariable0 + 2, kDefaultSaveName), 30);
    const std::string path = world / "Save/SaveData02.sav";
    const std::vector<uint8_t> original = FileBytes(path);
    std::remove(path.c_str());
    EXPECT_EQ(ReadSavedIntVariable(2, kNormalVariable0 + 2, kDefaultSaveName), 30) << "the second read uses the cache";
    EXPECT_EQ(ReadSavedStringVariable(2, kStringVariable0, kDefaultSaveName), "saved");
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 0, 0), 1) << "the live game is not the save";
    EXPECT_EQ(ReadSavedIntVariable(2, 1100000000, kDefaultSaveName), 7) << "the save's variable database";

    // The self variables of the running event mean nothing in a save; a slot below 0 reads nothing.
    EXPECT_EQ(ReadSavedIntVariable(2, 1100001, kDefaultSaveName), 0);
    EXPECT_EQ(ReadSavedIntVariable(2, 1600001, kDefaultSaveName), 0);
    EXPECT_EQ(ReadSavedIntVariable(-1, kNormalVariable0, kDefaultSaveName), 0);
    EXPECT_EQ(ReadSavedStringVariable(-1, kStringVariable0, kDefaultSaveName),
              GetLocalizedText(u"ERROR -1番目以下のデータを読みに行っています"));

    // Changing a save that is not cached reads it first and leaves the file whole until the new
    // content is written at the end of the frame; two changes make one write.
    world.folder.Write("Save/SaveData02.sav", original.data(), original.size());
    TheSaveManager = SaveManager();
    WriteSavedIntVariable(2, kNormalVariable0 + 1, 77, kDefaultSaveName);
    WriteSavedStringVariable(2, kStringVariable0 + 1, "new text", kDefaultSaveName);
    EXPECT_EQ(FileBytes(path), original);
    EXPECT_EQ(TheSaveManager.pendingWrites.size(), 1u);
    FlushDirtySaves();
    EXPECT_TRUE(TheSaveManager.pendingWrites.empty());
    TheSaveManager = SaveManager();
    EXPECT_EQ(ReadSavedIntVariable(2, kNormalVariable0 + 1, kDefaultSaveName), 77);
    EXPECT_EQ(ReadSavedIntVariable(2, kNormalVariable0 + 2, kDefaultSaveName), 30);
    EXPECT_EQ(ReadSavedStringVariable(2, kStringVariable0 + 1, kDefaultSaveName), "new text");

    // A change of a save that does not exist makes a new one, empty but for the change.
    WriteSavedIntVariable(5, kNormalVariable0 + 3, 55, kDefaultSaveName);
    EXPECT_FALSE(platform::IsRegularFile(world / "Save/SaveData05.sav"));
    FlushDirtySaves();
    TheSaveManager = SaveManager();
    EXPECT_EQ(ReadSavedIntVariable(5, kNormalVariable0 + 3, kDefaultSaveName), 55);
    EXPECT_EQ(ReadSavedStringVariable(5, kStringVariable0, kDefaultSaveName), "");
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST(SaveManager, AFailedWriteKeepsThePreviousSaveAndSaysWhy) {
    SaveGameWorld world;
    FaultScope faults;
    world.RunFrames(1);
    ASSERT_TRUE(TheSaveManager.Save(1, kDefaultSaveName));
    const std::string path = world / "Save/SaveData01.sav";
    const std::vector<uint8_t> before = FileBytes(path);
    Variables.series[0][0] = 999;
    const std::string fullDisk = GetLocalizedText(u"セーブ処理エラー：ハードディスク容量が足りませんでした");
    const std::string noAccess =
        GetLocalizedText(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください");

    struct Case {
        platform::FileWriteFault fault;
        std::string message;
    };
    for (const Case& c :
         {Case{platform::FileWriteFault::DiskFull, fullDisk}, Case{platform::FileWriteFault::NoPermission, noAccess}}) {
        platform::SetFileWriteFault(c.fault);
        EXPECT_FALSE(TheSaveManager.Save(1, kDefaultSaveName));
        EXPECT_EQ(FileBytes(path), before);
        EXPECT_EQ(platform::ListFolder(world / "Save"), (std::vector<std::string>{"SaveData01.sav"}));
        const std::vector<std::string> popups = world.TakePopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].find(c.message), std::string::npos) << popups[0];
    }
    // The cache follows the file, which kept the old save.
    platform::SetFileWriteFault(platform::FileWriteFault::None);
    EXPECT_EQ(ReadSavedIntVariable(1, kNormalVariable0, kDefaultSaveName), 0);

    // A change written at the end of the frame names that moment in its report.
    WriteSavedIntVariable(1, kNormalVariable0, 5, kDefaultSaveName);
    platform::SetFileWriteFault(platform::FileWriteFault::DiskFull);
    FlushDirtySaves();
    EXPECT_EQ(FileBytes(path), before);
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].rfind(GetLocalizedText(u"セーブデータへの変数の書き込み(フレーム終了時処理)"), 0), 0u);

    // A save that cannot be written is reported when the change is made, and nothing waits.
    platform::SetFileWriteFault(platform::FileWriteFault::NoPermission);
    WriteSavedIntVariable(8, kNormalVariable0, 5, kDefaultSaveName);
    EXPECT_TRUE(TheSaveManager.pendingWrites.empty());
    popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find(noAccess), std::string::npos);
}

TEST(SaveManager, AForgottenSaveReadsNothingAndIsNotWrittenBack) {
    SaveGameWorld world;
    PutSave(world, 4);
    EXPECT_EQ(ReadSavedIntVariable(4, kNormalVariable0, kDefaultSaveName), 10);
    WriteSavedIntVariable(4, kNormalVariable0, 11, kDefaultSaveName);
    const std::string path = world / "Save/SaveData04.sav";
    std::remove(path.c_str());
    EXPECT_TRUE(ForgetSave("Save/SaveData04.sav"));
    EXPECT_TRUE(TheSaveManager.pendingWrites.empty());
    FlushDirtySaves();
    EXPECT_FALSE(platform::IsRegularFile(path));
    // A file put there behind the cache's back is not read: the save is known to be gone.
    PutSave(world, 4);
    EXPECT_EQ(ReadSavedIntVariable(4, kNormalVariable0, kDefaultSaveName), 0);
    EXPECT_FALSE(ForgetSave("Save/Unknown.sav"));
}

TEST(SaveManager, NothingIsSavedWhileAReplayPlaysBack) {
    SaveGameWorld world;
    world.RunFrames(1);
    ReplayPlaybackOn = 1;
    EXPECT_FALSE(TheSaveManager.Save(1, kDefaultSaveName));
    ReplayPlaybackOn = 0;
    EXPECT_FALSE(platform::IsRegularFile(world / "Save/SaveData01.sav"));
}

TEST(SaveManager, SlotZeroNamesAFileAndMyGamesFoldersAreMade) {
    SaveGameWorld world;
    world.RunFrames(1);
    DocumentsScope documents(world / "Docs");
    ASSERT_TRUE(TheSaveManager.Save(0, "<<MYGAMES>>\\saves\\one.sav"));
    EXPECT_TRUE(platform::IsRegularFile(world / "Docs/My Games/Demo Game/saves/one.sav"));
    EXPECT_EQ(ReadSavedIntVariable(0, kNormalVariable0, "<<MYGAMES>>\\saves\\one.sav"), Variables.series[0][0]);

    ASSERT_TRUE(TheSaveManager.Save(0, "Saves\\slot.sav"));
    EXPECT_TRUE(platform::IsRegularFile(world / "Saves/slot.sav"));

    // Out of the game folder: refused, in test play with a message.
    TestPlay = 1;
    EXPECT_FALSE(TheSaveManager.Save(0, "..\\out.sav"));
    EXPECT_FALSE(TheSaveManager.Save(0, "C:\\out.sav"));
    EXPECT_EQ(world.TakePopups().size(), 2u);
    TestPlay = 0;
}

TEST(SaveManager, ADamagedSaveIsRenamedByItsRealNameAndTheLiveGameStaysAsItWas) {
    SaveGameWorld world;
    world.RunFrames(1);
    Variables.series[0][1] = 321;
    const std::vector<uint8_t> live = LiveGameParts();

    // The file on the disk is spelt in other letter cases than the game names it.
    SaveFileContent damaged = DefaultSaveContent(142);
    damaged.endMark = 0;
    const std::vector<uint8_t> bytes = SaveFileBytes(damaged);
    world.folder.Write("SAVE/saveDATA01.SAV", bytes.data(), bytes.size());
    EXPECT_FALSE(TheSaveManager.Load(1, true, false, kDefaultSaveName));
    EXPECT_FALSE(TheSaveManager.HasPendingLoad());
    EXPECT_TRUE(platform::IsRegularFile(world / "SAVE/saveDATA01.SAV.broken"));
    EXPECT_EQ(LiveGameParts(), live);

    // A save without the variable database's types cannot be a game: refused, the game goes on.
    SaveFileContent noTypes = DefaultSaveContent(142);
    noTypes.parts[kPartDatabase] = DatabaseSavePart({});
    PutSave(world, 2, noTypes);
    EXPECT_FALSE(TheSaveManager.Load(2, true, false, kDefaultSaveName));
    EXPECT_FALSE(TheSaveManager.HasPendingLoad());
    EXPECT_EQ(LiveGameParts(), live);
    EXPECT_EQ(ShellState.SceneState, kSceneRunning);
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 2u);
    const std::string aborted = platform::FormatText(
        GetLocalizedText(u"ファイル %s が改竄されたか、破損している可能性があります。\nロードを中止します。"),
        "Save/SaveData02.sav");
    EXPECT_NE(popups[1].find(aborted), std::string::npos) << popups[1];
    // The file stays where it is: its variables can still be read.
    EXPECT_EQ(ReadSavedIntVariable(2, kNormalVariable0 + 2, kDefaultSaveName), 30);

    // A missing save is just missing.
    EXPECT_FALSE(TheSaveManager.Load(9, true, false, kDefaultSaveName));
    EXPECT_TRUE(world.TakePopups().empty());
}

// A disk that reports a longer name limit than it holds (the kernel's FAT driver reports 1530
// bytes and holds 255 characters): a save of a long name is still written, and a damaged one is
// set aside under a name that fits, so that its slot takes a save again.
TEST(SaveManager, ASaveOfALongNameIsWrittenAndSetAsideWhereTheDiskReportsLongerNames) {
    SaveGameWorld world;
    FaultScope faults;
    world.RunFrames(1);
    platform::SetFileWriteFault(platform::FileWriteFault::LongNameLimit);
    const std::string file = std::string(246, 'n') + ".sav";  // 250 bytes
    const std::string name = "Save/" + file;
    ASSERT_TRUE(TheSaveManager.Save(0, name));
    EXPECT_TRUE(world.TakePopups().empty());

    SaveFileContent damaged = DefaultSaveContent(142);
    damaged.endMark = 0;
    const std::vector<uint8_t> bytes = SaveFileBytes(damaged);
    world.folder.Write(name, bytes.data(), bytes.size());
    EXPECT_FALSE(TheSaveManager.Load(0, true, false, name));
    const std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find(GetLocalizedText(u"セーブデータが破損しています、.brokenファイルに置き換えました")),
              std::string::npos)
        << popups[0];
    // The name's beginning and the suffix within 255 bytes.
    const std::string setAside = file.substr(0, NAME_MAX - std::string(kBrokenSaveSuffix).size()) + kBrokenSaveSuffix;
    EXPECT_EQ(platform::ListFolder(world / "Save"), std::vector<std::string>{setAside});
    EXPECT_EQ(FileBytes(world / ("Save/" + setAside)), bytes);

    ASSERT_TRUE(TheSaveManager.Save(0, name));
    EXPECT_EQ(platform::ListFolder(world / "Save").size(), 2u);
    EXPECT_TRUE(world.TakePopups().empty());
}

// Where setting a save aside fails after all (every name beside it taken), the load stops and
// says only that, never that the file was renamed; the file stays as it was.
TEST(SaveManager, ASaveThatCannotBeSetAsideAfterAllIsSaidToStay) {
    SaveGameWorld world;
    world.RunFrames(1);
    SaveFileContent damaged = DefaultSaveContent(142);
    damaged.endMark = 0;
    SaveFileContent tampered = DefaultSaveContent(142);
    tampered.checksum = 0x5A;
    SaveFileContent foreign = DefaultSaveContent(142);
    foreign.title = "Another Game";
    struct Case {
        const char* what;
        const SaveFileContent& save;
        const char* suffix;
    } cases[] = {
        {"damaged", damaged, kBrokenSaveSuffix},
        {"a failed check sum", tampered, kBrokenSaveSuffix},
        {"another game's", foreign, kAnotherGameSaveSuffix},
    };
    const std::string aborted = platform::FormatText(
        GetLocalizedText(u"ファイル %s が改竄されたか、破損している可能性があります。\nロードを中止します。"),
        "Save/SaveData01.sav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(world / "Save");
        PutSave(world, 1, c.save);
        const std::vector<uint8_t> bytes = FileBytes(world / "Save/SaveData01.sav");
        std::string taken = std::string("Save/SaveData01.sav") + c.suffix;
        for (int i = 0; i < kBrokenRenameAttempts; ++i, taken += "x") world.folder.Write(taken, "taken");
        EXPECT_FALSE(TheSaveManager.Load(1, true, false, kDefaultSaveName));
        const std::vector<std::string> popups = world.TakePopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].find(aborted), std::string::npos) << popups[0];
        EXPECT_EQ(FileBytes(world / "Save/SaveData01.sav"), bytes);
    }
}

// A load may name any file, a game data file too ("Data/BasicData/Game.dat" typed as a save
// name): what the game may not write is never set aside. The load stops with a message, and the
// file stays as it was.
TEST(SaveManager, AFileWhereTheGameMayNotWriteIsNeverSetAside) {
    SaveGameWorld world;
    world.RunFrames(1);
    SaveFileContent foreign = DefaultSaveContent(142);
    foreign.title = "Another Game";
    const std::vector<uint8_t> foreignBytes = SaveFileBytes(foreign);
    world.folder.Write("Data/foreign.sav", foreignBytes.data(), foreignBytes.size());
    for (const std::string name : {"Data/BasicData/Game.dat", "data\\FOREIGN.sav"}) {
        SCOPED_TRACE(name);
        const std::string real = world / (name[0] == 'D' ? name : std::string("Data/foreign.sav"));
        const std::string before = ReadFileText(real);
        ASSERT_FALSE(before.empty());
        EXPECT_FALSE(TheSaveManager.Load(0, true, false, name));
        EXPECT_FALSE(TheSaveManager.HasPendingLoad());
        EXPECT_EQ(ReadFileText(real), before);
        EXPECT_FALSE(platform::IsRegularFile(real + ".broken"));
        const std::vector<std::string> popups = world.TakePopups();
        ASSERT_EQ(popups.size(), 1u);
        const std::string aborted = platform::FormatText(
            GetLocalizedText(u"ファイル %s が改竄されたか、破損している可能性があります。\nロードを中止します。"),
            name.c_str());
        EXPECT_NE(popups[0].find(aborted), std::string::npos) << popups[0];
    }
}

// An empty slot file (or one that ends inside the header) holds no save: loading it fails without
// a word, and a variable written into it makes a new save at the end of the frame.
TEST(SaveManager, AnEmptySaveFileIsAnEmptySlot) {
    SaveGameWorld world;
    world.RunFrames(1);
    const std::string path = world / "Save/SaveData03.sav";
    for (const std::string& content : {std::string(), std::string(20, 'x')}) {
        TheSaveManager = SaveManager();
        world.folder.Write("Save/SaveData03.sav", content);
        EXPECT_FALSE(TheSaveManager.Load(3, true, false, kDefaultSaveName));
        EXPECT_EQ(ReadSavedIntVariable(3, kNormalVariable0, kDefaultSaveName), 0);
        EXPECT_TRUE(world.TakePopups().empty());
        EXPECT_EQ(platform::ListFolder(world / "Save"), (std::vector<std::string>{"SaveData03.sav"}));
        EXPECT_EQ(ReadFileText(path), content);

        WriteSavedIntVariable(3, kNormalVariable0 + 1, 31, kDefaultSaveName);
        EXPECT_TRUE(world.TakePopups().empty());
        FlushDirtySaves();
        TheSaveManager = SaveManager();
        EXPECT_EQ(ReadSavedIntVariable(3, kNormalVariable0 + 1, kDefaultSaveName), 31);
    }
}

// Reads through a counting copy of the file operations, to see which files a load reads.
int64_t saveManagerTestBytesRead = 0;
int64_t (*saveManagerTestRead)(void*, size_t, size_t, int) = nullptr;

int64_t SaveManagerTestCountingRead(void* destination, size_t elementSize, size_t elementCount, int handle) {
    const int64_t elements = saveManagerTestRead(destination, elementSize, elementCount, handle);
    if (elements > 0) saveManagerTestBytesRead += elements * static_cast<int64_t>(elementSize);
    return elements;
}

struct SaveManagerTestCountedReads {
    SaveManagerTestCountedReads() {
        StreamFunctionTable table = CurrentStreamFunctions();
        saveManagerTestRead = table.read;
        table.read = SaveManagerTestCountingRead;
        saveManagerTestBytesRead = 0;
        InstallStreamFunctions(&table);
    }
    ~SaveManagerTestCountedReads() { InstallStreamFunctions(nullptr); }
};

// A file beyond the save limit is refused without a byte of it being read, and stays where it is:
// it may be a real save, which the player can still take to a machine that reads it.
TEST(SaveManager, AFileTooLargeForASaveIsRefusedUnreadWhereItIs) {
    SaveGameWorld world;
    world.RunFrames(1);
    const std::string path = world / "Save/SaveData04.sav";
    PutSave(world, 4);
    ASSERT_EQ(truncate(path.c_str(), kMaxSaveFileBytes + 1), 0);  // sparse: takes no room on the disk
    {
        SaveManagerTestCountedReads counted;
        EXPECT_FALSE(TheSaveManager.Load(4, true, false, kDefaultSaveName));
        EXPECT_EQ(saveManagerTestBytesRead, 0);
    }
    EXPECT_TRUE(platform::IsRegularFile(path));
    EXPECT_FALSE(platform::IsRegularFile(path + ".broken"));
    const std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find(GetLocalizedText(u"セーブデータチェック:メモリが確保できませんでした")),
              std::string::npos);

    // A save is read whole (with the definitions of the variable database).
    PutSave(world, 5);
    const int64_t size = static_cast<int64_t>(FileBytes(world / "Save/SaveData05.sav").size());
    SaveManagerTestCountedReads counted;
    EXPECT_TRUE(TheSaveManager.Load(5, false, false, kDefaultSaveName));
    EXPECT_GE(saveManagerTestBytesRead, size);
}

// A save that would be refused when loaded (beyond the size limit, or past the memory budget) is
// not written: the save it would replace stays as it was, and the player is told.
TEST(SaveManager, ASaveThatCouldNotBeLoadedAgainLeavesTheOldOneInPlace) {
    SaveGameWorld world;
    world.RunFrames(1);
    Variables.strings.assign(2000, std::string(40, 's'));
    SaveSnapshot live;
    live.TakeLiveGame();
    const std::vector<uint8_t> bytes = EncodeSaveFile(live);
    const int64_t charged = SaveBytesChargedBy([&] { EXPECT_TRUE(SaveFileReadsBack(bytes)); });
    const int32_t format = SaveFormatVersion;
    const int64_t readLimit = SaveFileReadLimit;
    for (const bool beyondTheSize : {true, false}) {
        SCOPED_TRACE(beyondTheSize ? "beyond the size limit" : "past the memory budget");
        PutSave(world, 4);
        const std::vector<uint8_t> old = FileBytes(world / "Save/SaveData04.sav");
        {
            SaveMemoryBudgetScope budget(beyondTheSize ? SaveMemoryBudget : charged - 1);
            if (beyondTheSize) SaveFileReadLimit = static_cast<int64_t>(bytes.size()) - 1;
            EXPECT_FALSE(TheSaveManager.Save(4, kDefaultSaveName));
            SaveFileReadLimit = readLimit;
        }
        EXPECT_EQ(FileBytes(world / "Save/SaveData04.sav"), old);
        EXPECT_EQ(SaveFormatVersion, format);
        const std::vector<std::string> popups = world.TakePopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].find(GetLocalizedText(u"セーブデータチェック:メモリが確保できませんでした")),
                  std::string::npos);
        EXPECT_NE(popups[0].find("SaveData04.sav"), std::string::npos);
        // Within the limits it is written.
        EXPECT_TRUE(TheSaveManager.Save(4, kDefaultSaveName));
        EXPECT_NE(FileBytes(world / "Save/SaveData04.sav"), old);
    }
}

// The check of a save before it is loaded charges all that loading it will: a map part that left
// its tile layers out is charged the layers the live map makes, so that a save that passes its
// check never runs out of budget while it replaces the live game.
TEST(SaveManager, TheCheckOfASaveChargesAllThatLoadingItTakes) {
    SaveGameWorld world;
    world.RunFrames(1);
    SaveFileContent save = DefaultSaveContent(142);
    MapPartContent map;
    map.width = 500;
    map.height = 400;
    save.parts[kPartMap] = MapPartBytes(map, 142);
    PutSave(world, 6, save);
    TheSaveManager.Reset();
    const int64_t checked =
        SaveBytesChargedBy([&] { ASSERT_TRUE(TheSaveManager.Load(6, true, false, kDefaultSaveName)); });
    const int64_t applied = SaveBytesChargedBy([&] { ASSERT_TRUE(TheSaveManager.ApplyPendingLoad()); });
    EXPECT_GE(checked, MapLayersHeapBytes(500, 400));
    EXPECT_GE(checked, applied);
    world.TakePopups();  // the stand-in save names database entries this game lacks
}

// A cached save whose map left its tile layers out keeps only their size, however large, and a
// variable written into it gives back the same map part.
TEST(SaveManager, ACachedSaveWithoutTileLayersWritesItsMapPartBackUnchanged) {
    SaveGameWorld world;
    SaveFileContent save = DefaultSaveContent(142);
    MapPartContent map;
    map.width = kMaxMapSide;
    map.height = static_cast<int32_t>(kMaxMapCells / kMaxMapSide);
    save.parts[kPartMap] = MapPartBytes(map, 142);
    PutSave(world, 6, save);
    WriteSavedIntVariable(6, kNormalVariable0, 66, kDefaultSaveName);
    const SaveSnapshot& cached = TheSaveManager.snapshots.at(SaveFileKey("Save/SaveData06.sav"));
    for (const auto& layer : cached.map.mapData.tiles) EXPECT_EQ(layer.capacity(), 0u);
    FlushDirtySaves();
    const std::vector<uint8_t> parts = PartsOf(FileBytes(world / "Save/SaveData06.sav"));
    const std::vector<uint8_t>& mapPart = save.parts[kPartMap];
    ASSERT_GE(parts.size(), mapPart.size());
    EXPECT_EQ(std::vector<uint8_t>(parts.begin(), parts.begin() + static_cast<long>(mapPart.size())), mapPart);
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST(SaveManager, AReplayLoadPlaysThePartFromTheTitle) {
    SaveGameWorld world;
    world.RunFrames(1);
    SaveFileContent save = DefaultSaveContent(142);
    save.parts[kPartReplay] = {1, 2, 0, 0, 0, 0xFA, 7, 0, 0, 0, 3, 0x10};
    PutSave(world, 1, save);
    ASSERT_TRUE(TheSaveManager.Load(1, false, true, kDefaultSaveName));
    EXPECT_EQ(ShellState.SceneState, kSceneTitle);
    EXPECT_EQ(ReplayPlaybackOn, 1);
    EXPECT_EQ(ActiveInputReplay.FirstSeed(), 7u);
    EXPECT_FALSE(TheSaveManager.HasPendingLoad());
    ReplayPlaybackOn = 0;
}

// Play some frames, save from an event, change everything, load from an event: the live game is
// the saved one again, and saving it again gives the same body.
TEST(SaveManager, AWholeGameComesBackAsItWasSaved) {
    GameFolderContent content = SaveTestGameContent();
    content.commonEventNames = {"Save", "Load"};
    content.commonEventCommands = {{Command(220, {0, 1})}, {Command(220, {1, 1})}};
    SaveGameWorld world(content);
    world.RunFrames(3);

    Player.MoveTo(5, 4, false);
    Player.stepHistory = {4, 4, 8};
    Player.followers[2].x = 12;
    Variables.series[0][6] = 606;
    if (Variables.strings.empty()) Variables.strings.resize(1);
    Variables.strings[0] = "before the save";
    ASSERT_TRUE(SetDatabaseInt(VariableDatabase, 0, 0, 0, 42));
    CurrentScreenState.StartTone(-40, 20, 60, 10);
    CurrentScreenState.messagePrefix = "P:";
    CurrentMap.displayX = 36;
    ShellState.ReservedCommonEvent = 0;
    world.RunFrames(1);
    const std::vector<uint8_t> saved = FileBytes(world / "Save/SaveData01.sav");
    ASSERT_FALSE(saved.empty());

    world.RunFrames(2);
    Player.MoveTo(1, 1, false);
    Player.stepHistory.clear();
    Player.followers[2].x = 0;
    Variables.series[0][6] = -1;
    Variables.strings[0] = "changed";
    ASSERT_TRUE(SetDatabaseInt(VariableDatabase, 0, 0, 0, 0));
    CurrentScreenState = ScreenState();
    Variables.state = &CurrentScreenState;
    CurrentMap.displayX = 0;
    ShellState.ReservedCommonEvent = 1;
    world.RunFrames(1);

    // Applied where the frame update stopped early, after the load command's interpreter returned.
    EXPECT_EQ(ShellState.StateReloadPending, 1);
    EXPECT_FALSE(TheSaveManager.HasPendingLoad());
    EXPECT_EQ(PartsOf(saved), LiveGameParts());
    EXPECT_EQ(Player.x, 10);
    EXPECT_EQ(Player.stepHistory, (std::vector<int32_t>{4, 4, 8}));
    EXPECT_EQ(Player.followers[2].x, 12);
    EXPECT_EQ(Variables.series[0][6], 606);
    EXPECT_EQ(Variables.strings[0], "before the save");
    EXPECT_EQ(Variables.state, &CurrentScreenState);
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 0, 0), 42);
    EXPECT_EQ(CurrentScreenState.messagePrefix, "P:");
    EXPECT_EQ(CurrentScreenState.currentSaveNumber, 1);
    EXPECT_EQ(CurrentMap.displayX, 36);
    EXPECT_EQ(ShellState.transitionActive, 1);
    EXPECT_TRUE(TheSaveManager.snapshots.empty());

    ASSERT_TRUE(TheSaveManager.Save(2, kDefaultSaveName));
    EXPECT_EQ(SaveFileBody(FileBytes(world / "Save/SaveData02.sav")), SaveFileBody(saved));

    // The reset pass of the next frame completes the load; the game runs on.
    world.RunFrames(3);
    EXPECT_EQ(ShellState.StateReloadPending, 0);
    EXPECT_EQ(Variables.series[0][6], 606);
    EXPECT_TRUE(world.TakePopups().empty());
}

// The save of a long game at a tenth of the largest a game can make (data/save_file.h): 40 maps of
// 1,000 events with their ten self variables, ten series of 10,000 variables, 10,000 string
// variables of 80 bytes and the self variables of 1,000 common events. It is read, applied and
// played on; ten times it with the largest map's tiles stays within the save limit, and ten times
// its parts with the largest map's layers within the memory budget of saves. A load holds the save
// once: the save cursor keeps none of it afterwards.
TEST(SaveManager, TheSaveOfALongGameLoadsAndTheLargestStaysWithinTheLimits) {
    SaveGameWorld world;
    world.RunFrames(1);
    Variables.mapSelf.assign(40, std::vector<std::vector<int32_t>>(1000, std::vector<int32_t>(10, 3)));
    Variables.mapSelf[39][999][9] = 99;
    Variables.series.assign(10, std::vector<int32_t>(10000, 5));
    Variables.series[9][9999] = 9;
    Variables.strings.assign(10000, std::string(80, 's'));
    Variables.strings[9999] = "the last string!";
    Variables.commonSelf.assign(1000, std::vector<int32_t>(100, 1));
    Variables.commonSelfStrings.assign(1000, std::vector<std::string>(5, "self"));
    ASSERT_TRUE(TheSaveManager.Save(1, kDefaultSaveName));
    const int64_t size = static_cast<int64_t>(FileBytes(world / "Save/SaveData01.sav").size());
    Variables = VariableStore();

    TheSaveManager.Reset();
    int64_t charged = 0;
    charged = SaveBytesChargedBy([&] { ASSERT_TRUE(TheSaveManager.Load(1, true, false, kDefaultSaveName)); });
    EXPECT_EQ(SaveDataCursor.buffer.capacity(), 0u);
    ASSERT_TRUE(TheSaveManager.ApplyPendingLoad());
    EXPECT_EQ(SaveDataCursor.buffer.capacity(), 0u);
    world.RunFrames(2);
    EXPECT_EQ(Variables.mapSelf.at(39).at(999).at(9), 99);
    EXPECT_EQ(Variables.series.at(9).at(9999), 9);
    EXPECT_EQ(Variables.strings.at(9999), "the last string!");
    ASSERT_EQ(Variables.commonSelfStrings.size(), 1000u);
    EXPECT_EQ(Variables.commonSelfStrings[999][4], "self");
    EXPECT_TRUE(world.TakePopups().empty());

    const int32_t largestHeight = static_cast<int32_t>(kMaxMapCells / kMaxMapSide);
    EXPECT_LE(10 * size + 3 * 4 * kMaxMapCells, kMaxSaveFileBytes);
    EXPECT_LE(10 * charged + MapLayersHeapBytes(kMaxMapSide, largestHeight), kSaveMemoryBudget);
}

}  // namespace
