// Every file the runtime writes goes through the write guard and is written at the real path the
// guard checked: a link that leads out of the game folder is never written through, a link
// inside it leads the bytes to its target and stays a link, a link put in the place of the file
// after the check (as another program could) leads the bytes nowhere, and a hard link of a file
// outside the game folder is replaced whole, never written into, however long its name. The
// delete removes a link as a link, and the start-up apply of the download folder leaves a link
// of its name, and what it leads to, alone.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/run_values.h"
#include "data/paths.h"
#include "interpreter/command_codes.h"
#include "interpreter/variable_store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/input_keymap.h"
#include "platform/window.h"
#include "save/save_manager.h"
#include "services/debug_log_window.h"
#include "services/download.h"
#include "services/game_ini.h"
#include "services/input_state.h"
#include "shell/system_keys.h"
#include "state/shell_state.h"
#include "support/fake_desktop_opener.h"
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

namespace fs = std::filesystem;
using testsupport::Command;
using testsupport::kNormalVariable0;
using testsupport::kStringVariable0;
using testsupport::ReadFileText;

constexpr int kFileOperation = static_cast<int>(CommandCode::FileOperation);
constexpr int kSystemEx = static_cast<int>(CommandCode::SystemEx);
constexpr int kSave = static_cast<int>(CommandCode::SaveLoad);
constexpr int kWriteSaveData = static_cast<int>(CommandCode::WriteSaveData);
constexpr int kLoad = 1;
constexpr int kFileOpJpegScreenshot = 0;
constexpr int kFileOpCreateFolders = 1;
constexpr int kFileOpCopy = 2;
constexpr int kFileOpDelete = 3;
constexpr int kFileOpPngScreenshot = 4;
constexpr int kExJpegScreenshot = 17;
constexpr int kExCopy = 18;
constexpr int kCsvExportOfTheVariableDatabase = 1 << 12;
constexpr const char* kScreenshotPrefix = "ScreenShot_";

// Where a link stands in the place of the file that a writer writes, or a hard link of a file
// outside the game folder (under the writer's name, or under one as long as names may be), or a
// file that another account put there with its set-ID bits on.
enum class LinkCase {
    OutOfTheFolder,
    InsideTheFolder,
    PutThereAfterTheCheck,
    HardLinkOfAFileOutside,
    LongNamedHardLinkOfAFileOutside,
    SetIdFileOfAnotherAccount,
};

EventCommand WithStrings(EventCommand command, std::vector<std::string> strings) {
    command.strings = std::move(strings);
    return command;
}

// A running game (its folder the program's too), a headless window for the screenshots, scripted
// input for PrintScreen, a local server for the downloads, and a folder outside the game.
class FileWrites : public ::testing::Test {
protected:
    FileWrites() {
        previousProgram_ = platform::ProgramFolder() + "/Game";
        platform::SetProgramPath(world.folder / "Game");
        GameIniReadStatus = GameIniStatus::Missing;
        ScreenWidth = 16;
        ScreenHeight = 16;
        platform::OpenWindow(ScreenWidth, ScreenHeight, 32);
        platform::StartScriptedInput();
        clock_ = std::make_shared<platform::VirtualClock>();
        platform::SetClock(clock_);
        world.RunFrames(1);
        world.folder.Write("source.txt", "new bytes");
        SetStringVariable(kStringVariable0, "new bytes");
        DebugLogText = "new bytes";
    }
    ~FileWrites() override {
        platform::SetFileWriteHook(nullptr);
        platform::StopScriptedInput();
        platform::SetClock(nullptr);
        platform::CloseWindow();
        platform::SetProgramPath(previousProgram_);
        GameIniReadStatus = GameIniStatus::NotRead;
        DebugLogText.clear();
    }

    // Receives one download (or zip archive) into `target`, as the download command asks for it.
    void Receive(const std::string& path, const std::string& target, int resultVariable = 0) {
        Download download;
        DownloadRequest request;
        request.url = server_.Url(path);
        request.targetFolder = target;
        request.resultVariable = resultVariable;
        ASSERT_TRUE(download.Start(request));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !download.Busy(); }, [&] { download.Poll(); }));
    }

    // PrintScreen, and the notice confirmed.
    void PrintScreen() {
        platform::QueueInputFrame(platform::InputFrame{}.Hold(platform::scan::kPrintScreen));
        TheInputState.Poll();
        platform::QueueInputFrame({});
        platform::QueueInputFrame(platform::InputFrame{}.Hold(platform::scan::kZ));
        HandleSystemKeys();
    }

    // Made before the game, whose tile images they hold.
    testsupport::ScreenGlobalsScope screen_;
    testsupport::FreshGraphics graphics_;
    testsupport::SaveGameWorld world;
    testsupport::TempFolder outside;
    testsupport::FakeDesktopOpener opener_;
    std::shared_ptr<platform::VirtualClock> clock_;
    testsupport::LocalHttpServer server_{[](const testsupport::HttpExchange& exchange) {
        if (exchange.target == "/pack.zip")
            return testsupport::HttpReply{200, testsupport::MakeZipWithTool({{"entry.txt", "new bytes"}})};
        if (exchange.target == "/deep.zip")
            return testsupport::HttpReply{
                200, testsupport::MakeZipWithTool({{"a/b/c.txt", "new bytes"}, {"d/e.txt", "new bytes"}})};
        return testsupport::HttpReply{200, "new bytes"};
    }};
    std::string previousProgram_;
};

TEST_F(FileWrites, NoWriterFollowsALinkOutOfTheGameFolderOrOneThatAppearsAfterItsCheck) {
    // What a row does to what stands at its name.
    enum class Effect {
        Writes,   // a link to a file inside gets the bytes; the name is replaced whole
        Removes,  // the delete: the name goes, a link as a link, whatever it leads to stays
        Applies,  // the start-up apply of the download folder: a link of its name is left alone
    };
    struct Writer {
        const char* what;
        // The file it writes, below the game folder; "" for PrintScreen's file of the hour.
        std::string name;
        // Writes the file of that name (or of a longer one where the game names it).
        std::function<void(const std::string& name)> write;
        Effect effect = Effect::Writes;
        // The game names the file: the rows of names too long to stage beside apply.
        bool gameNamesIt = false;
    };
    const auto command = [&](int code, std::vector<int> ints, std::vector<std::string> strings = {}) {
        world.RunCommands({WithStrings(Command(code, std::move(ints)), std::move(strings))});
    };
    const std::vector<Writer> writers = {
        {"Game.ini", "Game.ini", [](const std::string&) { WriteGameIni(0, 0); }},
        {"DebugLog.txt", "DebugLog.txt", [](const std::string&) { SaveDebugLog(); }},
        {"text file", "text.txt",
         [&](const std::string& name) {
             world.RunCommands(
                 {Command(static_cast<int>(CommandCode::StringOperation), {kStringVariable0, 0x600, 0}, {name, ""})});
         },
         Effect::Writes, true},
        {"CSV export", "export.csv",
         [&](const std::string& name) {
             world.RunCommands({Command(static_cast<int>(CommandCode::DatabaseCsv),
                                        {0, 0, 0, kCsvExportOfTheVariableDatabase, 1}, {name})});
         },
         Effect::Writes, true},
        {"screenshot", "shot.png",
         [&](const std::string& name) {
             command(kFileOperation, {kFileOpPngScreenshot, 0}, {name});
         },
         Effect::Writes, true},
        {"JPEG screenshot", "shot0.jpg",
         [&](const std::string& name) {
             command(kFileOperation, {kFileOpJpegScreenshot, 0}, {name});
         },
         Effect::Writes, true},
        {"fine screenshot", "shot.jpg",
         [&](const std::string& name) { command(kSystemEx, {kExJpegScreenshot}, {name}); }, Effect::Writes, true},
        {"PrintScreen", "", [&](const std::string&) { PrintScreen(); }},
        {"numbered save", "Save/SaveData01.sav",
         [&](const std::string&) {
             command(kSave, {0, 1});
         }},
        {"named save", "named.sav",
         [&](const std::string& name) {
             SetStringVariable(kStringVariable0 + 1, name);
             command(kSave, {0, kStringVariable0 + 1});
         },
         Effect::Writes, true},
        {"copy", "copy.txt",
         [&](const std::string& name) {
             command(kFileOperation, {kFileOpCopy, 0}, {"source.txt", name});
         },
         Effect::Writes, true},
        {"copy by text", "copy2.txt",
         [&](const std::string& name) { command(kSystemEx, {kExCopy}, {"source.txt>>" + name}); }, Effect::Writes,
         true},
        {"zip entry", "Unz/entry.txt", [&](const std::string&) { Receive("/pack.zip", "Unz/", kDownloadResultUnzip); }},
        {"download", "got.txt", [&](const std::string& name) { Receive("/got.txt", name); }, Effect::Writes, true},
        {"delete", "gone.txt",
         [&](const std::string& name) {
             command(kFileOperation, {kFileOpDelete, 0}, {name});
         },
         Effect::Removes, true},
        {"start-up apply", "Data/_NetDownloadData", [](const std::string&) { ApplyDownloadedFiles(); },
         Effect::Applies},
    };
    const std::string victim = outside / "victim.txt";
    // A name as long as names may be, too long for a staged file's mark beside it: it used to be
    // written in place, through every other name of the file.
    const auto longName = [](const std::string& name) {
        const std::string extension = name.substr(name.rfind('.'));
        return std::string(NAME_MAX - extension.size(), 'n') + extension;
    };
    for (const Writer& writer : writers) {
        for (LinkCase linkCase : {LinkCase::OutOfTheFolder, LinkCase::InsideTheFolder, LinkCase::PutThereAfterTheCheck,
                                  LinkCase::HardLinkOfAFileOutside, LinkCase::LongNamedHardLinkOfAFileOutside,
                                  LinkCase::SetIdFileOfAnotherAccount}) {
            const bool hardLink =
                linkCase == LinkCase::HardLinkOfAFileOutside || linkCase == LinkCase::LongNamedHardLinkOfAFileOutside;
            const bool setId = linkCase == LinkCase::SetIdFileOfAnotherAccount;
            // No folder has a hard link, and only a name the game gives can be long. A file with
            // set-ID bits matters where it is replaced, at a name known before.
            if ((hardLink && writer.effect == Effect::Applies) ||
                (linkCase == LinkCase::LongNamedHardLinkOfAFileOutside && !writer.gameNamesIt) ||
                (setId && (writer.effect != Effect::Writes || writer.name.empty())))
                continue;
            SCOPED_TRACE(std::string(writer.what) + " / case " + std::to_string(static_cast<int>(linkCase)));
            outside.Write("victim.txt", "victim");
            const std::string given =
                linkCase == LinkCase::LongNamedHardLinkOfAFileOutside ? longName(writer.name) : writer.name;
            // The names the writer may write: its file, or PrintScreen's names of the next minute.
            std::vector<std::string> names;
            if (!given.empty()) {
                names.push_back(world.folder / given);
            } else {
                const std::time_t now = std::time(nullptr);
                for (std::time_t t = now - 1; t < now + 60; ++t) {
                    std::tm local{};
                    localtime_r(&t, &local);
                    names.push_back(ScreenshotPath(local));
                }
            }
            const std::string folder = names[0].substr(0, names[0].rfind('/'));
            // The file of the game that a link inside leads to; the apply's link leads to the
            // folder of the game that holds it, as its link out leads to the folder of the victim.
            const bool applies = writer.effect == Effect::Applies;
            const std::string inside = applies ? world.folder / "Elsewhere/target.bin" : folder + "/target.bin";
            world.folder.Write(inside.substr(world.folder.Path().size() + 1), "old");
            const std::string linkTarget = applies ? outside.Path() : victim;
            const std::string insideTarget = applies ? world.folder / "Elsewhere" : inside;
            for (const std::string& name : names) {
                fs::remove_all(name);
                if (linkCase == LinkCase::OutOfTheFolder || linkCase == LinkCase::InsideTheFolder) {
                    const std::string& target = linkCase == LinkCase::OutOfTheFolder ? linkTarget : insideTarget;
                    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
                } else if (hardLink) {
                    ASSERT_EQ(::link(victim.c_str(), name.c_str()), 0) << name;
                } else if (setId) {
                    world.folder.Write(given, "planted");
                    ASSERT_EQ(::chmod(name.c_str(), 06777), 0);
                } else if (applies) {
                    // A download folder that a link takes the place of once it has been found.
                    world.folder.Write(given + "/new.txt", "new bytes");
                } else if (writer.effect == Effect::Removes) {
                    world.folder.Write(given, "to delete");
                }
            }
            // After the guard's check, just before the file is opened, a link takes its place.
            std::mutex plantedMutex;
            std::string planted;
            if (linkCase == LinkCase::PutThereAfterTheCheck) {
                platform::SetFileWriteHook([&](const std::string& path) {
                    const std::string name = path.substr(path.rfind('/') + 1);
                    const bool mine = given.empty() ? name.rfind(kScreenshotPrefix, 0) == 0 : path == names[0];
                    std::lock_guard lock(plantedMutex);
                    if (!mine || !planted.empty()) return;
                    fs::remove_all(path);
                    ASSERT_EQ(::symlink(linkTarget.c_str(), path.c_str()), 0);
                    planted = path;
                });
            }
            writer.write(given);
            platform::SetFileWriteHook(nullptr);
            world.TakePopups();

            EXPECT_EQ(ReadFileText(victim), "victim");
            EXPECT_EQ(platform::ListFolder(outside.Path()), std::vector<std::string>{"victim.txt"});
            const bool removes = writer.effect == Effect::Removes;
            if (linkCase == LinkCase::PutThereAfterTheCheck) {
                ASSERT_FALSE(planted.empty());
                EXPECT_EQ(fs::is_symlink(planted), !removes);
            } else if (hardLink) {
                // The name no longer stands for the outside file: replaced whole, or removed
                // (PrintScreen takes a free name beside the taken ones).
                if (!given.empty()) {
                    EXPECT_EQ(fs::hard_link_count(victim), 1u);
                }
            } else if (setId) {
                // The new file keeps the permission bits of the one it replaced, and nothing more.
                struct stat st {};
                ASSERT_EQ(::stat(names[0].c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0777u);
                EXPECT_NE(ReadFileText(names[0]), "planted");
            } else {
                for (const std::string& name : names) EXPECT_EQ(fs::is_symlink(name), !removes) << name;
            }
            // A link at PrintScreen's name is a name taken: the shot goes beside it.
            if (linkCase == LinkCase::InsideTheFolder) {
                EXPECT_EQ(ReadFileText(inside) != "old", !given.empty() && writer.effect == Effect::Writes);
            }
            for (const std::string& file : platform::ListFolder(folder))
                EXPECT_EQ(file.find(platform::kStagingMark), std::string::npos) << file;
            for (const std::string& name : names) fs::remove_all(name);
            if (!planted.empty()) fs::remove_all(planted);
        }
    }
}

// Once the guard has checked a path, another program that can write the game folder may swap a
// folder on it for a link: out of the game, to a place outside that does not exist yet, or into
// the data folder. Every step after the check (making folders, staging, renaming, removing,
// listing, sweeping, moving) acts inside the folders it opened, so whichever step the swap comes
// before, nothing outside the game or in the data folder is made, renamed, removed or changed.
TEST_F(FileWrites, EveryStepAfterTheCheckStaysInTheFoldersThatWereChecked) {
    struct Step {
        const char* what;
        // The folder on the path that becomes a link.
        std::string folder;
        // Puts in place what the step works on: in the game, and as bait outside, where a step
        // led astray would find it.
        std::function<void()> prepare;
        std::function<void()> act;
        // The step moves files into the data folder itself: a link into it is no place to look.
        bool fillsTheDataFolder = false;
    };
    const auto command = [&](int code, std::vector<int> ints, std::vector<std::string> strings = {}) {
        world.RunCommands({WithStrings(Command(code, std::move(ints)), std::move(strings))});
    };
    const auto savePath = [](const std::string& path) { SetStringVariable(kStringVariable0 + 1, path); };
    const std::vector<Step> steps = {
        {"named save into new folders", "sub", [&] { world.folder.MakeFolder("sub"); },
         [&] {
             savePath("sub/new/deep/x.sav");
             command(kSave, {0, kStringVariable0 + 1});
         }},
        {"save-data write into new folders", "sub", [&] { world.folder.MakeFolder("sub"); },
         [&] {
             savePath("sub/new/y.sav");
             command(kWriteSaveData, {5, kStringVariable0 + 1, kNormalVariable0});
             FlushDirtySaves();
         }},
        {"damaged save set aside", "dmg",
         [&] {
             std::vector<uint8_t> damaged = testsupport::SaveFileBytes(testsupport::DefaultSaveContent(142));
             damaged[damaged.size() / 2] ^= 0xFF;
             world.folder.Write("dmg/x.sav", damaged.data(), damaged.size());
             outside.Write("x.sav", "the player's");
         },
         [&] {
             savePath("dmg/x.sav");
             command(kSave, {kLoad, kStringVariable0 + 1});
         }},
        {"zip download", "Unz", [&] { world.folder.MakeFolder("Unz"); },
         [&] { Receive("/deep.zip", "Unz/", kDownloadResultUnzip); }},
        {"text write into new folders", "tx", [&] { world.folder.MakeFolder("tx"); },
         [&] {
             world.RunCommands({Command(static_cast<int>(CommandCode::StringOperation), {kStringVariable0, 0x600, 0},
                                        {"tx/new/f.txt", ""})});
         }},
        {"folders made", "mk", [&] { world.folder.MakeFolder("mk"); },
         [&] {
             command(kFileOperation, {kFileOpCreateFolders, 0}, {"mk/a/b/"});
         }},
        {"sweep of staged files", "Sw",
         [&] {
             world.folder.Write("Sw/a.txt.staging-abcdef", "left over");
             outside.Write("a.txt.staging-abcdef", "the player's");
         },
         [&] { platform::RemoveStaleStagedFiles(world.folder / "Sw"); }},
        {"delete", "del",
         [&] {
             world.folder.Write("del/x.txt", "to delete");
             outside.Write("x.txt", "the player's");
         },
         [&] {
             command(kFileOperation, {kFileOpDelete, 0}, {"del/x.txt"});
         }},
        {"start-up apply, the folder it empties", "Data/_NetDownloadData/sub",
         [&] {
             world.folder.Write("Data/_NetDownloadData/sub/f.txt", "new bytes");
             outside.Write("f.txt", "the player's");
         },
         [] { ApplyDownloadedFiles(); }, true},
        {"start-up apply, the folder it fills", "Data/sub",
         [&] {
             world.folder.Write("Data/sub/f.txt", "old");
             world.folder.Write("Data/_NetDownloadData/sub/f.txt", "new bytes");
             outside.Write("f.txt", "the player's");
         },
         [] { ApplyDownloadedFiles(); }, true},
    };
    const std::string data = world.folder / "Data";
    for (const Step& step : steps) {
        const std::string folder = world.folder / step.folder;
        const std::string moved = folder + ".moved";
        // Links go as links: what they lead to stays.
        const auto reset = [&] {
            std::error_code ignored;
            for (const std::string& path : {folder, moved, world.folder / "Data/_NetDownloadData",
                                            world.folder / "Data/sub", world.folder / "Data/sub.moved"})
                fs::remove_all(path, ignored);
            for (const auto& entry : fs::directory_iterator(outside.Path())) fs::remove_all(entry.path());
            TheSaveManager = SaveManager();
            step.prepare();
        };
        // How many steps act below the folder: a swap comes before each in turn.
        int calls = 0;
        platform::SetFileWriteHook([&](const std::string& path) {
            if (path == folder || path.rfind(folder + "/", 0) == 0) ++calls;
        });
        reset();
        step.act();
        platform::SetFileWriteHook(nullptr);
        world.TakePopups();
        ASSERT_GT(calls, 0) << step.what;
        for (const std::string& target : {outside.Path(), outside / "new", data}) {
            if (target == data && step.fillsTheDataFolder) continue;
            for (int swapAt = 0; swapAt < calls; ++swapAt) {
                SCOPED_TRACE(std::string(step.what) + " / link to " + target + " before step " +
                             std::to_string(swapAt));
                reset();
                const std::vector<std::string> outsideTree = testsupport::TreeListing(outside.Path());
                const std::vector<std::string> dataTree = testsupport::TreeListing(data);
                std::mutex swapMutex;
                int seen = 0;
                bool swapped = false;
                platform::SetFileWriteHook([&](const std::string& path) {
                    if (path != folder && path.rfind(folder + "/", 0) != 0) return;
                    std::lock_guard lock(swapMutex);
                    if (seen++ != swapAt) return;
                    fs::rename(folder, moved);
                    ASSERT_EQ(::symlink(target.c_str(), folder.c_str()), 0);
                    swapped = true;
                });
                step.act();
                platform::SetFileWriteHook(nullptr);
                world.TakePopups();
                EXPECT_TRUE(swapped);
                EXPECT_EQ(testsupport::TreeListing(outside.Path()), outsideTree);
                if (!step.fillsTheDataFolder) {
                    EXPECT_EQ(testsupport::TreeListing(data), dataTree);
                }
            }
        }
        reset();
    }
    fs::remove_all(world.folder / "Data/_NetDownloadData");
}

}  // namespace
