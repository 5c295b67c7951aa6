#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/compiled_text.h"
#include "interpreter/command_codes.h"
#include "interpreter/commands/saves.h"
#include "interpreter/variable_store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/window.h"
#include "save/save_manager.h"
#include "services/download.h"
#include "services/game_ini.h"
#include "shell/frame_update.h"
#include "support/fresh_graphics.h"
#include "support/local_http_server.h"
#include "support/real_time_wait.h"
#include "support/records_writer.h"
#include "support/save_file_writer.h"
#include "support/save_game_world.h"
#include "support/screen_globals_scope.h"
#include "support/temp_folder.h"
#include "support/variable_numbers.h"
#include "support/zip_fixture.h"

namespace {

using namespace testsupport;

constexpr int kSave = 220;
constexpr int kReadSaveData = 221;
constexpr int kWriteSaveData = 222;
constexpr int kDownload = static_cast<int>(CommandCode::Download);
constexpr int kFileOperation = static_cast<int>(CommandCode::FileOperation);
constexpr int kSystemEx = static_cast<int>(CommandCode::SystemEx);

// The file-operation command's copy, and the system extension's copy of "source>>destination".
EventCommand FileCopy(const std::string& source, const std::string& destination) {
    return Command(kFileOperation, {2, 0}, {source, destination});
}
EventCommand TextCopy(const std::string& text) {
    return Command(kSystemEx, {18}, {text});
}

void PutSave(SaveGameWorld& world, const std::string& name) {
    const std::vector<uint8_t> bytes = SaveFileBytes(DefaultSaveContent(142));
    world.folder.Write(name, bytes.data(), bytes.size());
}

TEST(SaveCommands, SaveNamesANumberedFileOrTheFileAStringVariableHolds) {
    SaveGameWorld world;
    world.RunFrames(1);
    struct Case {
        std::string text;  // the string variable's text; empty: slot 3
        std::string file;
    };
    const Case cases[] = {
        {"", "Save/SaveData03.sav"},
        {"Saves\\\\doubled.sav", "Saves/doubled.sav"},
        {"Saves" + std::string(kLiteralBackslash) + "literal.sav", "Saves/literal.sav"},
    };
    for (const Case& c : cases) {
        SetStringVariable(kStringVariable0, c.text);
        world.RunCommands({Command(kSave, {0, c.text.empty() ? 3 : kStringVariable0})});
        EXPECT_TRUE(platform::IsRegularFile(world / c.file)) << c.file;
    }
    // A variable that holds the slot number.
    SetNumberVariable(kNormalVariable0, 7);
    world.RunCommands({Command(kSave, {0, kNormalVariable0})});
    EXPECT_TRUE(platform::IsRegularFile(world / "Save/SaveData07.sav"));
    EXPECT_TRUE(world.TakePopups().empty());
}

// The copies follow the linked save folder as the saves do: from slot to slot with both copy
// commands, out of a slot and into one. Every other file keeps to the game folder.
TEST(SaveCommands, CopiesOfNumberedSavesGoThroughALinkedSaveFolder) {
    namespace fs = std::filesystem;
    SaveGameWorld world;
    world.RunFrames(1);
    TempFolder otherDisk;
    ASSERT_EQ(::symlink(otherDisk.Path().c_str(), (world / "Save").c_str()), 0);
    SetNumberVariable(kNormalVariable0 + 1, 11);
    world.RunCommands({Command(kSave, {0, 1})});
    world.RunCommands({FileCopy("Save/SaveData01.sav", "Save/SaveData04.sav"),
                       TextCopy("Save/SaveData01.sav>>save\\SaveData05.sav"),
                       FileCopy("Save/SaveData01.sav", "Backup/one.sav"),
                       TextCopy("Save/SaveData01.sav>>Backup/two.sav"),
                       FileCopy("Backup/one.sav", "Save/SaveData06.sav"),
                       TextCopy("Backup/two.sav>>Save/SaveData07.sav")});
    EXPECT_TRUE(world.TakePopups().empty());
    const std::string saved = ReadFileText(otherDisk / "SaveData01.sav");
    ASSERT_FALSE(saved.empty());
    for (const std::string& copy : {world / "Backup/one.sav", world / "Backup/two.sav"})
        EXPECT_EQ(ReadFileText(copy), saved);
    for (int slot : {4, 5, 6, 7}) {
        SCOPED_TRACE(slot);
        SetNumberVariable(kNormalVariable0 + 1, 0);
        world.RunCommands({Command(kSave, {1, slot})});
        ASSERT_TRUE(TheSaveManager.ApplyPendingLoad());
        EXPECT_EQ(GetNumberVariable(kNormalVariable0 + 1), 11);
        world.RunFrames(1);
    }
    EXPECT_TRUE(fs::is_symlink(world / "Save"));
    const std::vector<std::string> slots = TreeListing(otherDisk.Path());
    EXPECT_EQ(slots.size(), 5u);

    // A file of another name there is no save slot: the link is given as the reason.
    const std::string linkOut =
        GetLocalizedText(u"このパス上のリンクがゲームフォルダの外を指しているため、ファイルを書き込めません。");
    for (const EventCommand& copy : {FileCopy("Save/SaveData01.sav", "Save/named.sav"),
                                     FileCopy("Save/SaveData01.sav", "Save/SaveData1.sav"),
                                     TextCopy("Save/SaveData01.sav>>Save/Sub/SaveData08.sav"),
                                     TextCopy("Save/SaveData01.sav>>Save/SaveData01.sav.bak")}) {
        SCOPED_TRACE(copy.strings.back());
        world.RunCommands({copy});
        const std::vector<std::string> popups = world.TakePopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].rfind(linkOut, 0), 0u) << popups[0];
    }
    EXPECT_EQ(TreeListing(otherDisk.Path()), slots);
}

// Every command that writes over a save file leaves the save-data reads to find the new content,
// as a delete leaves them to find none: the cached snapshot of the old file is dropped, and so is
// a save-data write still pending for it, which would otherwise land on the new file.
TEST(SaveCommands, WritesOverASaveAreWhatTheNextSaveDataReadFinds) {
    // Screenshots take the drawn screen: a small window.
    testsupport::ScreenGlobalsScope screen;
    testsupport::FreshGraphics graphics;
    ScreenWidth = 8;
    ScreenHeight = 8;
    ASSERT_TRUE(platform::OpenWindow(ScreenWidth, ScreenHeight, 32));
    SaveGameWorld world;
    world.RunFrames(1);
    PutSave(world, "Save/SaveData02.sav");  // variable 0 holds 10, variable 1 holds 20
    SetStringVariable(kStringVariable0, "not a save");
    constexpr int kCsvExportOfTheVariableDatabase = 1 << 12;
    struct Case {
        EventCommand write;
        std::string begins;  // how slot 3's file begins once the frame has ended
        int expected;        // variable 0 of slot 3 afterwards
        size_t reports;      // a file longer than a save's header but no save is set aside, said once
    };
    const Case cases[] = {
        {FileCopy("Save/SaveData02.sav", "Save/SaveData03.sav"), "", 10, 0},
        {FileCopy("Save/SaveData02.sav", "save\\SAVEDATA03.sav"), "", 10, 0},
        {TextCopy("Save/SaveData02.sav>>Save/SaveData03.sav"), "", 10, 0},
        {TextCopy("Save/SaveData02.sav>>SAVE/savedata03.sav"), "", 10, 0},
        // A text shorter than a save's header reads as an empty slot.
        {Command(static_cast<int>(CommandCode::StringOperation), {kStringVariable0, 0x600, 0},
                 {"Save/SaveData03.sav", ""}),
         "not a save", 0, 0},
        // Files that are no saves: the next read finds no save in them.
        {Command(kFileOperation, {4, 0}, {"Save/SaveData03.sav"}), "\x89PNG", 0, 1},
        {Command(kSystemEx, {17}, {"save/SaveData03.sav"}), "\xFF\xD8", 0, 1},
        {Command(static_cast<int>(CommandCode::DatabaseCsv), {0, 0, 0, kCsvExportOfTheVariableDatabase, 1},
                 {"Save/SaveData03.sav"}),
         "\xEF\xBB\xBF", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        // Slot 3 holds 77, the save-data read has cached it, and a write into it is pending.
        SetNumberVariable(kNormalVariable0, 77);
        world.RunCommands({Command(kSave, {0, 3}),
                           Command(kReadSaveData, {kNormalVariable0 + 2, 3, kNormalVariable0}),
                           Command(kWriteSaveData, {55, 3, kNormalVariable0 + 1}), c.write});
        ASSERT_EQ(GetNumberVariable(kNormalVariable0 + 2), 77);
        world.RunFrames(1);  // the end of the frame writes what is still pending
        EXPECT_EQ(ReadFileText(world / "Save/SaveData03.sav").rfind(c.begins, 0), 0u);
        world.RunCommands({Command(kReadSaveData, {kNormalVariable0 + 2, 3, kNormalVariable0}),
                           Command(kReadSaveData, {kNormalVariable0 + 3, 3, kNormalVariable0 + 1})});
        EXPECT_EQ(GetNumberVariable(kNormalVariable0 + 2), c.expected);
        EXPECT_EQ(GetNumberVariable(kNormalVariable0 + 3), c.expected * 2);
        EXPECT_EQ(world.TakePopups().size(), c.reports);
    }
}

// A save downloaded over a cached one, as the file itself or out of an archive, is what the next
// save-data read finds; so is one out of an archive that fails after it (an entry that would
// leave the folder is refused, and the download reports the failure).
TEST(SaveCommands, ASaveDownloadedOverACachedOneIsWhatTheNextReadFinds) {
    SaveGameWorld world;
    world.RunFrames(1);
    const std::string savedProxy = Proxy;
    Proxy = "NO";
    // The politeness waits between downloads pass at once.
    platform::SetClock(std::make_shared<platform::VirtualClock>());
    PutSave(world, "Save/SaveData02.sav");  // variable 0 holds 10
    const std::string save = ReadFileText(world / "Save/SaveData02.sav");
    const std::string zip = MakeZipWithTool({{"SaveData03.sav", save}});
    const std::string failing = RenameZipEntries(MakeZipWithTool({{"SaveData03.sav", save}, {"XX/out.txt", "out"}}),
                                                 "XX/out.txt", "../out.txt");
    LocalHttpServer server([&](const HttpExchange& exchange) {
        if (exchange.target == "/saves.zip") return HttpReply{200, zip};
        if (exchange.target == "/failing.zip") return HttpReply{200, failing};
        return HttpReply{200, save};
    });
    struct Case {
        std::string url;
        std::string target;
        int32_t result;
        std::vector<std::string> popups;
    } cases[] = {
        {"/SaveData03.sav", "Save/", 0, {}},
        {"/saves.zip", "Save", kDownloadResultUnzip, {}},
        {"/failing.zip", "Save", kDownloadResultUnzip, {"解凍を失敗しました。\nfailing.zip\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        SetNumberVariable(kNormalVariable0, 77);
        world.RunCommands({Command(kSave, {0, 3}), Command(kReadSaveData, {kNormalVariable0 + 2, 3, kNormalVariable0})});
        ASSERT_EQ(GetNumberVariable(kNormalVariable0 + 2), 77);
        world.RunCommands({Command(kDownload, {0, c.result}, {server.Url(c.url), c.target})});
        EXPECT_TRUE(WaitUntil([] { return !ActiveDownload.Busy(); }, [] { ActiveDownload.Poll(); }));
        EXPECT_EQ(world.TakePopups(), c.popups);
        world.RunCommands({Command(kReadSaveData, {kNormalVariable0 + 2, 3, kNormalVariable0})});
        EXPECT_EQ(GetNumberVariable(kNormalVariable0 + 2), 10);
    }
    EXPECT_FALSE(std::filesystem::exists(world / "out.txt"));
    ActiveDownload.WaitForWorker();
    ActiveDownload.snapshot = DownloadProgress{};
    ActiveDownload.lastHttpStatus = 0;
    platform::SetClock(nullptr);
    Proxy = savedProxy;
}

// A copy into a numbered slot makes the folder that a linked "Save" leads to, as a save into it
// does: the player linked it to a synced folder that no save has made yet.
TEST(SaveCommands, ACopyIntoASlotMakesTheFolderOfALinkedSaveAsASaveDoes) {
    SaveGameWorld world;
    world.RunFrames(1);
    PutSave(world, "Backup/one.sav");
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "save");
        TempFolder synced;
        ::unlink((world / "Save").c_str());
        ASSERT_EQ(::symlink((synced / "later/Saves").c_str(), (world / "Save").c_str()), 0);
        world.RunCommands({copy ? FileCopy("Backup/one.sav", "Save/SaveData04.sav") : Command(kSave, {0, 4})});
        EXPECT_TRUE(world.TakePopups().empty());
        EXPECT_TRUE(platform::IsRegularFile(synced / "later/Saves/SaveData04.sav"));
        if (copy) {
            EXPECT_EQ(ReadFileText(synced / "later/Saves/SaveData04.sav"), ReadFileText(world / "Backup/one.sav"));
        }
    }
}

TEST(SaveCommands, FilesOutsideTheGameFolderAreRefused) {
    SaveGameWorld world;
    world.RunFrames(1);
    const std::string refusal =
        GetLocalizedText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
    for (const std::string name : {"..\\up.sav", "./here.sav", "C:\\abs.sav", "%TEMP%.sav"}) {
        SetStringVariable(kStringVariable0, name);
        for (const EventCommand& command : {Command(kSave, {0, kStringVariable0}), Command(kReadSaveData, {kNormalVariable0, kStringVariable0, kNormalVariable0}),
                                            Command(kWriteSaveData, {5, kStringVariable0, kNormalVariable0})}) {
            world.RunCommands({command});
            const std::vector<std::string> popups = world.TakePopups();
            ASSERT_EQ(popups.size(), 1u) << name;
            EXPECT_EQ(popups[0].rfind(refusal + "\n" + name + "\n", 0), 0u) << popups[0];
        }
    }
    EXPECT_TRUE(TheSaveManager.pendingWrites.empty());
    EXPECT_FALSE(platform::IsRegularFile(world / "here.sav"));
    // Another mode does nothing at all.
    world.RunCommands({Command(kSave, {3, 1})});
    EXPECT_FALSE(platform::IsRegularFile(world / "Save/SaveData01.sav"));
}

TEST(SaveCommands, ALoadTakesEffectOnceTheInterpretersHaveReturned) {
    SaveGameWorld world;
    world.RunFrames(1);
    SetNumberVariable(kNormalVariable0 + 1, 11);
    world.RunCommands({Command(kSave, {0, 1})});
    SetNumberVariable(kNormalVariable0 + 1, 22);

    // The commands after the load do not run in the state it replaces.
    world.RunCommands({Command(kSave, {1, 1}), Command(kSave, {0, 9})});
    EXPECT_EQ(AbortFrameUpdate, 1);
    EXPECT_TRUE(TheSaveManager.HasPendingLoad());
    EXPECT_EQ(GetNumberVariable(kNormalVariable0 + 1), 22);
    EXPECT_FALSE(platform::IsRegularFile(world / "Save/SaveData09.sav"));
    ASSERT_TRUE(TheSaveManager.ApplyPendingLoad());
    EXPECT_EQ(GetNumberVariable(kNormalVariable0 + 1), 11);
    world.RunFrames(1);  // the reset pass that completes a load
    EXPECT_EQ(AbortFrameUpdate, 0);

    // A parallel event may not load: the state it runs in would go.
    world.RunCommands({Command(kSave, {1, 1})}, true);
    EXPECT_FALSE(TheSaveManager.HasPendingLoad());
    const std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(
        popups[0].rfind(
            GetLocalizedText(u"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"), 0),
        0u);
    // A missing save changes nothing.
    world.RunCommands({Command(kSave, {1, 4})});
    EXPECT_EQ(AbortFrameUpdate, 0);
}

TEST(SaveCommands, ReadAndWriteSaveDataTakeTheFormOfTheirTarget) {
    SaveGameWorld world;
    world.RunFrames(1);
    PutSave(world, "Save/SaveData02.sav");
    // Into a number, and from the save's string variable into a string.
    world.RunCommands({Command(kReadSaveData, {kNormalVariable0, 2, kNormalVariable0 + 2}), Command(kReadSaveData, {kStringVariable0 + 1, 2, kStringVariable0})});
    EXPECT_EQ(GetNumberVariable(kNormalVariable0), 30);
    EXPECT_EQ(GetStringVariable(kStringVariable0 + 1), "saved");
    // Bit 0 of argument 4: argument 3 names the variable that holds the number inside the save.
    SetNumberVariable(kNormalVariable0 + 5, kNormalVariable0 + 9);
    world.RunCommands({Command(kReadSaveData, {kNormalVariable0 + 1, 2, kNormalVariable0 + 5, 1})});
    EXPECT_EQ(GetNumberVariable(kNormalVariable0 + 1), 100);

    // Writing a number and a text into a save that does not exist yet creates it at the end of the
    // frame.
    SetStringVariable(kStringVariable0 + 2, "written");
    world.RunCommands({Command(kWriteSaveData, {55, 6, kNormalVariable0 + 3}), Command(kWriteSaveData, {kStringVariable0 + 2, 6, kStringVariable0 + 4})});
    EXPECT_FALSE(platform::IsRegularFile(world / "Save/SaveData06.sav"));
    world.RunFrames(1);
    TheSaveManager = SaveManager();
    EXPECT_EQ(ReadSavedIntVariable(6, kNormalVariable0 + 3, kDefaultSaveName), 55);
    EXPECT_EQ(ReadSavedStringVariable(6, kStringVariable0 + 4, kDefaultSaveName), "written");
    EXPECT_TRUE(world.TakePopups().empty());
}

// A damaged save of a name as long as names may be is set aside under a name cut to fit, and the
// save-data write that found it damaged still writes its save.
TEST(SaveCommands, ADamagedSaveOfTheLongestNameIsSetAsideAndTheWriteGoesOn) {
    SaveGameWorld world;
    world.RunFrames(1);
    const std::string name = std::string(NAME_MAX - 4, 's') + ".sav";
    std::vector<uint8_t> damaged = SaveFileBytes(DefaultSaveContent(142));
    damaged[damaged.size() / 2] ^= 0xFF;
    world.folder.Write(name, damaged.data(), damaged.size());
    SetStringVariable(kStringVariable0 + 1, name);
    world.RunCommands({Command(kWriteSaveData, {5, kStringVariable0 + 1, kNormalVariable0})});
    world.RunFrames(1);
    world.TakePopups();
    TheSaveManager = SaveManager();
    world.RunCommands({Command(kReadSaveData, {kNormalVariable0 + 1, kStringVariable0 + 1, kNormalVariable0})});
    EXPECT_EQ(GetNumberVariable(kNormalVariable0 + 1), 5);
    int setAside = 0;
    for (const std::string& file : platform::ListFolder(world.folder.Path()))
        if (file.find(".broken") != std::string::npos) ++setAside;
    EXPECT_EQ(setAside, 1);
}

// The player keeps the saves in a synced folder beside the game: "Save -> ../synced".
TEST(SaveCommands, NumberedSavesGoThroughALinkedSaveFolderAndTheLinkStays) {
    namespace fs = std::filesystem;
    SaveGameWorld world;
    world.RunFrames(1);
    TempFolder synced;
    const std::string link = fs::path(synced.Path()).lexically_relative(world.folder.Path()).string();
    ASSERT_EQ(link.rfind("../", 0), 0u) << link;
    ASSERT_EQ(::symlink(link.c_str(), (world / "Save").c_str()), 0);
    SetNumberVariable(kNormalVariable0 + 1, 11);
    SetStringVariable(kStringVariable0, "written");
    world.RunCommands({Command(kSave, {0, 1}), Command(kWriteSaveData, {kStringVariable0, 2, kStringVariable0 + 4})});
    world.RunFrames(1);  // the save-data write lands at the end of the frame
    EXPECT_TRUE(world.TakePopups().empty());
    EXPECT_TRUE(platform::IsRegularFile(synced / "SaveData01.sav"));
    EXPECT_TRUE(platform::IsRegularFile(synced / "SaveData02.sav"));
    EXPECT_TRUE(fs::is_symlink(world / "Save"));
    EXPECT_EQ(platform::ListFolder(synced.Path()).size(), 2u);

    // Loaded and read back from there.
    SetNumberVariable(kNormalVariable0 + 1, 22);
    world.RunCommands({Command(kSave, {1, 1})});
    ASSERT_TRUE(TheSaveManager.ApplyPendingLoad());
    EXPECT_EQ(GetNumberVariable(kNormalVariable0 + 1), 11);
    world.RunFrames(1);
    TheSaveManager = SaveManager();
    world.RunCommands({Command(kReadSaveData, {kStringVariable0 + 1, 2, kStringVariable0 + 4})});
    EXPECT_EQ(GetStringVariable(kStringVariable0 + 1), "written");

    // A damaged slot there is set aside there, as in a save folder of the game's own.
    std::vector<uint8_t> damaged = SaveFileBytes(DefaultSaveContent(142));
    damaged[damaged.size() / 2] ^= 0xFF;
    synced.Write("SaveData03.sav", damaged.data(), damaged.size());
    world.RunCommands({Command(kSave, {1, 3})});
    EXPECT_FALSE(TheSaveManager.HasPendingLoad());
    EXPECT_TRUE(platform::IsRegularFile(synced / "SaveData03.sav.broken"));
    world.TakePopups();

    // A save that an event names keeps to the game folder: the link is given as the reason.
    const std::string linkOut = GetLocalizedText(u"このパス上のリンクがゲームフォルダの外を指しているため、ファイルを書き込めません。");
    SetStringVariable(kStringVariable0, "Save/named.sav");
    world.RunCommands({Command(kSave, {0, kStringVariable0})});
    std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].rfind(linkOut + "\nSave/named.sav\n", 0), 0u) << popups[0];
    EXPECT_FALSE(platform::IsRegularFile(synced / "named.sav"));

    // Led into the data folder, the link takes no save.
    fs::remove(world / "Save");
    ASSERT_EQ(::symlink("Data", (world / "Save").c_str()), 0);
    platform::ForgetGamePathCache();
    world.RunCommands({Command(kSave, {0, 4})});
    popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].rfind(GetLocalizedText(u"Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。"), 0), 0u)
        << popups[0];
    EXPECT_FALSE(platform::IsRegularFile(world / "Data/SaveData04.sav"));
    EXPECT_TRUE(fs::is_symlink(world / "Save"));
}

}  // namespace
