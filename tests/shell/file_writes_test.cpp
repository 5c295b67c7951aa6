// Every file the runtime writes goes through the write guard and is written at the real path the
// guard checked: a link that leads out of the game folder is never written through, a link
// inside it leads the bytes to its target and stays a link, and a link put in the place of the
// file after the check (as another program could) leads the bytes nowhere.
#include <gtest/gtest.h>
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
#include "support/save_game_world.h"
#include "support/screen_globals_scope.h"
#include "support/temp_folder.h"
#include "support/variable_numbers.h"
#include "support/zip_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Command;
using testsupport::ReadFileText;
using testsupport::kStringVariable0;

constexpr int kFileOperation = static_cast<int>(CommandCode::FileOperation);
constexpr int kSystemEx = static_cast<int>(CommandCode::SystemEx);
constexpr int kSave = static_cast<int>(CommandCode::SaveLoad);
constexpr int kFileOpCopy = 2;
constexpr int kFileOpPngScreenshot = 4;
constexpr int kExJpegScreenshot = 17;
constexpr int kExCopy = 18;
constexpr int kCsvExportOfTheVariableDatabase = 1 << 12;
constexpr const char* kScreenshotPrefix = "ScreenShot_";

// Where a link stands in the place of the file that a writer writes.
enum class LinkCase { OutOfTheFolder, InsideTheFolder, PutThereAfterTheCheck };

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
        return testsupport::HttpReply{200, "new bytes"};
    }};
    std::string previousProgram_;
};

TEST_F(FileWrites, NoWriterFollowsALinkOutOfTheGameFolderOrOneThatAppearsAfterItsCheck) {
    struct Writer {
        const char* what;
        // The file it writes, below the game folder; "" for PrintScreen's file of the hour.
        std::string name;
        std::function<void()> write;
    };
    const std::vector<Writer> writers = {
        {"Game.ini", "Game.ini", [] { WriteGameIni(0, 0); }},
        {"DebugLog.txt", "DebugLog.txt", [] { SaveDebugLog(); }},
        {"text file", "text.txt",
         [&] { world.RunCommands({Command(static_cast<int>(CommandCode::StringOperation), {kStringVariable0, 0x600, 0},
                                          {"text.txt", ""})}); }},
        {"CSV export", "export.csv",
         [&] { world.RunCommands({Command(static_cast<int>(CommandCode::DatabaseCsv),
                                          {0, 0, 0, kCsvExportOfTheVariableDatabase, 1}, {"export.csv"})}); }},
        {"screenshot", "shot.png",
         [&] { world.RunCommands({WithStrings(Command(kFileOperation, {kFileOpPngScreenshot, 0}), {"shot.png"})}); }},
        {"fine screenshot", "shot.jpg",
         [&] { world.RunCommands({WithStrings(Command(kSystemEx, {kExJpegScreenshot}), {"shot.jpg"})}); }},
        {"PrintScreen", "", [&] { PrintScreen(); }},
        {"numbered save", "Save/SaveData01.sav", [&] { world.RunCommands({Command(kSave, {0, 1})}); }},
        {"named save", "named.sav",
         [&] {
             SetStringVariable(kStringVariable0 + 1, "named.sav");
             world.RunCommands({Command(kSave, {0, kStringVariable0 + 1})});
         }},
        {"copy", "copy.txt",
         [&] { world.RunCommands({WithStrings(Command(kFileOperation, {kFileOpCopy, 0}), {"source.txt", "copy.txt"})}); }},
        {"copy by text", "copy2.txt",
         [&] { world.RunCommands({WithStrings(Command(kSystemEx, {kExCopy}), {"source.txt>>copy2.txt"})}); }},
        {"zip entry", "Unz/entry.txt", [&] { Receive("/pack.zip", "Unz/", kDownloadResultUnzip); }},
        {"download", "got.txt", [&] { Receive("/got.txt", "got.txt"); }},
    };
    const std::string victim = outside / "victim.txt";
    for (const Writer& writer : writers) {
        for (LinkCase linkCase : {LinkCase::OutOfTheFolder, LinkCase::InsideTheFolder, LinkCase::PutThereAfterTheCheck}) {
            SCOPED_TRACE(std::string(writer.what) + " / case " + std::to_string(static_cast<int>(linkCase)));
            outside.Write("victim.txt", "victim");
            // The names the writer may write: its file, or PrintScreen's names of the next minute.
            std::vector<std::string> names;
            if (!writer.name.empty()) {
                names.push_back(world.folder / writer.name);
            } else {
                const std::time_t now = std::time(nullptr);
                for (std::time_t t = now - 1; t < now + 60; ++t) {
                    std::tm local{};
                    localtime_r(&t, &local);
                    names.push_back(ScreenshotPath(local));
                }
            }
            const std::string folder = names[0].substr(0, names[0].rfind('/'));
            const std::string inside = folder + "/target.bin";
            world.folder.Write(inside.substr(world.folder.Path().size() + 1), "old");
            for (const std::string& name : names) {
                fs::remove(name);
                if (linkCase != LinkCase::PutThereAfterTheCheck) {
                    const std::string& target = linkCase == LinkCase::OutOfTheFolder ? victim : inside;
                    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
                }
            }
            // After the guard's check, just before the file is opened, a link takes its place.
            std::mutex plantedMutex;
            std::string planted;
            if (linkCase == LinkCase::PutThereAfterTheCheck) {
                platform::SetFileWriteHook([&](const std::string& path) {
                    const std::string name = path.substr(path.rfind('/') + 1);
                    const bool mine = writer.name.empty() ? name.rfind(kScreenshotPrefix, 0) == 0 : path == names[0];
                    std::lock_guard lock(plantedMutex);
                    if (!mine || !planted.empty()) return;
                    fs::remove(path);
                    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
                    planted = path;
                });
            }
            writer.write();
            platform::SetFileWriteHook(nullptr);
            world.TakePopups();

            EXPECT_EQ(ReadFileText(victim), "victim");
            if (linkCase == LinkCase::PutThereAfterTheCheck) {
                ASSERT_FALSE(planted.empty());
                EXPECT_TRUE(fs::is_symlink(planted));
            } else {
                for (const std::string& name : names) EXPECT_TRUE(fs::is_symlink(name)) << name;
            }
            // A link at PrintScreen's name is a name taken: the shot goes beside it.
            if (linkCase == LinkCase::InsideTheFolder) {
                EXPECT_EQ(ReadFileText(inside) != "old", !writer.name.empty());
            }
            for (const std::string& file : platform::ListFolder(folder))
                EXPECT_EQ(file.find(platform::kStagingMark), std::string::npos) << file;
            for (const std::string& name : names) fs::remove(name);
            if (!planted.empty()) fs::remove(planted);
        }
    }
}

}  // namespace
