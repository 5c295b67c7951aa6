// The whole shell run in-process on fixture games: start-up, the outer loop and the frame loop on
// a virtual clock with scripted input, headless.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "data/archive_keys.h"
#include "data/archive_layer.h"
#include "data/basic_settings.h"
#include "data/database_access.h"
#include "data/paths.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/input_keymap.h"
#include "platform/png_file.h"
#include "platform/window.h"
#include "services/debug_log_window.h"
#include "services/download.h"
#include "services/game_ini.h"
#include "services/loading_screen.h"
#include "shell/frame_loop.h"
#include "shell/game_scene.h"
#include "shell/outer_loop.h"
#include "shell/startup.h"
#include "shell/test_play_tools.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/archive_writer.h"
#include "support/game_folder_writer.h"
#include "support/golden.h"
#include "support/in_process_game.h"
#include "support/leak_check_pause.h"
#include "support/local_http_server.h"
#include "support/real_time_wait.h"
#include "support/temp_folder.h"
#include "support/xvfb_server.h"

namespace {

using testsupport::InProcessGame;

platform::InputFrame Pressing(int scanCode) {
    platform::InputFrame frame;
    frame.Hold(scanCode);
    return frame;
}

TEST(GameRun, StartsOnTheStartMapAndEndsWritingGameIni) {
    InProcessGame game;
    std::vector<int> maps;
    int result = game.Run([&](int pass) {
        maps.push_back(CurrentMap.mapId);
        if (pass == 5) ShellState.SceneState = kSceneEnd;
    });
    EXPECT_EQ(result, kExitSuccess);
    ASSERT_EQ(maps.size(), 6u);
    // The first frame transfers to the start map of the system database, at (3, 5) in tiles.
    EXPECT_EQ(maps[0], 1);
    EXPECT_EQ(Player.x, 6);
    EXPECT_EQ(Player.y, 10);
    EXPECT_EQ(ScreenWidth, 640);
    EXPECT_EQ(FrameTimeFactor, 1);
    ShutDown();
    std::string ini = testsupport::ReadFileText(game.folder / "Game.ini");
    EXPECT_NE(ini.find("Start=0"), std::string::npos) << ini;
}

// Games started one after another in one process, each ended as the program ends (ShutDown), start
// as a game of its own does: the second start of one game and a later game show no popup.
TEST(GameRun, GamesStartedOneAfterAnotherShowNoPopup) {
    const auto runAndShutDown = [](InProcessGame& game) {
        ErrorPopupHistory().clear();
        EXPECT_EQ(game.Run([](int pass) {
            if (pass == 2) ShellState.SceneState = kSceneEnd;
        }),
                  kExitSuccess);
        ShutDown();
        EXPECT_EQ(CurrentMap.mapId, 1);
        return ErrorPopupHistory();
    };
    {
        InProcessGame first;
        EXPECT_EQ(runAndShutDown(first), std::vector<std::string>{});
        EXPECT_EQ(runAndShutDown(first), std::vector<std::string>{}) << "the second start";
    }
    InProcessGame later;
    EXPECT_EQ(runAndShutDown(later), std::vector<std::string>{}) << "a later game";
    ErrorPopupHistory().clear();
}

TEST(GameRun, ThePlainTitleOfPlayReplacesTheLoadingTitle) {
    InProcessGame game(testsupport::DemoGameContent());
    std::vector<std::string> titles;
    std::string plain;
    int result = game.Run([&](int pass) {
        titles.push_back(platform::WindowTitle());
        if (pass == 0) plain = PlainWindowTitle();
        if (pass == 3) ShellState.SceneState = kSceneEnd;
    });
    EXPECT_EQ(result, kExitSuccess);
    ASSERT_EQ(titles.size(), 4u);
    // The game's title and the hotkeys, in the language of this machine, from the first frame on.
    EXPECT_EQ(plain.rfind("Demo Game", 0), 0u) << plain;
    EXPECT_EQ(titles[0], plain);
    EXPECT_EQ(titles[3], plain);
}

TEST(GameRun, UseDebugWindowOpensTheDebugLogWindowInTestPlayUntilTheEnd) {
    InProcessGame game;
    std::vector<int> open;
    int result = game.Run(
        [&](int pass) {
            open.push_back(DebugWindowOpen);
            if (pass == 2) ShellState.SceneState = kSceneEnd;
        },
        "Test_Of_Main Use_Debug_Window");
    EXPECT_EQ(result, kExitSuccess);
    EXPECT_EQ(open, (std::vector<int>{1, 1, 1}));
    ShutDown();
    EXPECT_EQ(DebugWindowOpen, 0);
    TestPlay = 0;
}

TEST(GameRun, F12GoesBackToTheTitleAndRebuildsTheGameState) {
    InProcessGame game;
    std::vector<int> frameNumbers;
    int passesAfterReset = 0;
    bool reset = false;
    int result = game.Run([&](int pass) {
        frameNumbers.push_back(CurrentScreenState.frameCount);
        if (pass == 1) {
            // Changes the rebuild must undo: the map, and database cells read from the files again.
            CurrentMap.mapId = 77;
            EXPECT_TRUE(SetDatabaseInt(UserDatabase, 0, 0, 0, 555));
            EXPECT_TRUE(SetDatabaseInt(VariableDatabase, 0, 0, 0, 7));
        }
        if (pass == 10) {
            platform::QueueInputFrame(Pressing(platform::scan::kF12));
            platform::QueueInputFrame(platform::InputFrame{});
        }
        if (pass > 11 && CurrentScreenState.frameCount == 1) reset = true;
        if (reset && ++passesAfterReset == 3) ShellState.SceneState = kSceneEnd;
    });
    EXPECT_EQ(result, kExitSuccess);
    ASSERT_TRUE(reset);
    // The key queued after pass 10 is read by the poll of pass 11 and handled after its update;
    // the fresh game of the next outer-loop pass counts its frames from 1 again.
    EXPECT_EQ(frameNumbers[11], 12);
    EXPECT_EQ(frameNumbers[12], 1);
    EXPECT_EQ(CurrentMap.mapId, 1);
    EXPECT_EQ(GetDatabaseInt(UserDatabase, 0, 0, 0), 100);
    EXPECT_EQ(GetDatabaseInt(VariableDatabase, 0, 0, 0), 1);
    EXPECT_EQ(ShellState.StateReloadPending, 0);
}

// The player keeps the game's data on another disk, "Data" a link to it. An update that the game
// downloads into the data folder's download folder lands there, in the real data folder, and the
// next start puts it in place: here the settings of a new title.
TEST(GameRun, AnUpdateDownloadedIntoALinkedDataFolderIsAppliedAtTheNextStart) {
    namespace fs = std::filesystem;
    testsupport::TempFolder update;
    testsupport::GameFolderContent updated;
    updated.title = "Updated Game";
    ASSERT_TRUE(testsupport::WriteGameFolder(update.Path(), updated));
    const std::string newSettings = testsupport::ReadFileText(update / "Data/BasicData/Game.dat");
    // Served once: a download that the next start runs again finds nothing new.
    std::atomic<int> requests{0};
    testsupport::LocalHttpServer server([&](const testsupport::HttpExchange&) {
        return testsupport::HttpReply{++requests == 1 ? 200 : 404, newSettings};
    });

    testsupport::GameFolderContent content;
    const int number = static_cast<int>(content.commonEventNames.size());
    CommonEventRecord event;
    event.name = "Update";
    event.trigger = 0x21;  // autorun while its self variable 0 equals 0
    event.conditionVariable = 15000000 + number * 100;
    event.conditionValue = 0;
    constexpr int kDownload = 260;
    constexpr int kWaitForTheEnd = 2;
    event.commands = {
        testsupport::Command(kDownload, {kWaitForTheEnd, 0},
                             {server.Url("/update/Game.dat"), "Data/_NetDownloadData/BasicData/"}),
        testsupport::Command(121, {1600000, 1, 0, 0}),
        testsupport::Command(-1),
    };
    content.commonEvents.push_back(event);
    InProcessGame game(content);
    testsupport::TempFolder otherDisk;
    fs::copy(game.folder / "Data", otherDisk / "Data", fs::copy_options::recursive);
    fs::remove_all(game.folder / "Data");
    ASSERT_EQ(::symlink((otherDisk / "Data").c_str(), (game.folder / "Data").c_str()), 0);
    const std::string downloaded = otherDisk / "Data/_NetDownloadData/BasicData/Game.dat";
    // A refusal names the download's target.
    const auto refusals = [] {
        std::vector<std::string> found;
        for (const std::string& popup : ErrorPopupHistory())
            if (popup.find("_NetDownloadData") != std::string::npos) found.push_back(popup);
        return found;
    };
    ErrorPopupHistory().clear();

    const auto deadline = testsupport::WaitDeadline();
    EXPECT_EQ(game.Run([&](int) {
        const bool arrived = !ActiveDownload.Busy() && fs::exists(downloaded);
        if (arrived || !refusals().empty() || std::chrono::steady_clock::now() >= deadline)
            ShellState.SceneState = kSceneEnd;
        // The worker runs on real time; the frames on the virtual clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }),
              kExitSuccess);
    ShutDown();
    EXPECT_EQ(refusals(), std::vector<std::string>{});
    EXPECT_EQ(testsupport::ReadFileText(downloaded), newSettings);
    EXPECT_EQ(TheBasicSettings.GameTitle(), "Demo Game");

    // The next start.
    EXPECT_EQ(game.Run([&](int) { ShellState.SceneState = kSceneEnd; }), kExitSuccess);
    EXPECT_EQ(TheBasicSettings.GameTitle(), "Updated Game");
    ShutDown();
    ActiveDownload.WaitForWorker();
    ActiveDownload.snapshot = DownloadProgress{};
    ActiveDownload.lastHttpStatus = 0;
    EXPECT_EQ(testsupport::ReadFileText(otherDisk / "Data/BasicData/Game.dat"), newSettings);
    EXPECT_FALSE(fs::exists(downloaded));
    EXPECT_TRUE(fs::is_symlink(game.folder / "Data"));
}

TEST(GameRun, PlaysFromASinglePreloadedArchive) {
    InProcessGame game;
    // The data folder packed into one archive beside the program, and the folder itself gone.
    testsupport::ArchiveWriterOptions options;
    options.generation = 12;
    options.keyString = ArchiveKeyStringForGeneration(12);
    ASSERT_TRUE(testsupport::PackFolderToArchive(game.folder / "Data", game.folder / "Data.zelk", options));
    std::filesystem::remove_all(game.folder / "Data");
    // With the single archive present the data folder is never scanned: an archive there that
    // could not be read would otherwise stop start-up.
    std::string oldArchive(64, '\0');
    oldArchive[0] = 'D';
    oldArchive[1] = 'X';
    oldArchive[2] = 7;
    game.folder.Write("Data/Old.zelk", oldArchive);
    std::vector<int> maps;
    int result = game.Run([&](int pass) {
        maps.push_back(CurrentMap.mapId);
        if (pass == 2) ShellState.SceneState = kSceneEnd;
    });
    EXPECT_EQ(result, kExitSuccess);
    ASSERT_FALSE(maps.empty());
    EXPECT_EQ(maps[0], 1);
    EXPECT_EQ(TheBasicSettings.GameTitle(), "Demo Game");
    // The archive is small: start-up reads it into memory once.
    EXPECT_EQ(PreloadedArchives, (std::vector<std::string>{game.folder / "Data.zelk"}));
    for (const std::string& path : PreloadedArchives) ReleaseArchive(path);
}

TEST(GameRun, CommonEventNamesReachTheHighestNumberWithThatName) {
    testsupport::GameFolderContent content;
    content.commonEventNames = {"Shop", "", "Inn", "Shop"};
    InProcessGame game(content);
    int result = game.Run([&](int) { ShellState.SceneState = kSceneEnd; });
    EXPECT_EQ(result, kExitSuccess);
    EXPECT_EQ(CommonEventNameIndex, (std::map<std::string, int>{{"Inn", 2}, {"Shop", 3}}));
}

TEST(GameRun, GameSettingsThatWouldDivideByZeroAreClamped) {
    // A screen scale of 0 and 120 frames per second.
    testsupport::GameFolderContent content;
    content.settings.byteSettings[BasicSettings::kByteScreenScale] = 0;
    content.settings.byteSettings[BasicSettings::kByteFramesPerSecond] = 120;
    InProcessGame game(content);
    int result = game.Run([&](int pass) {
        if (pass == 2) ShellState.SceneState = kSceneEnd;
    });
    EXPECT_EQ(result, kExitSuccess);
    EXPECT_EQ(ScreenScale, 1);
    EXPECT_EQ(ScreenWidth, 640);
    EXPECT_EQ(FrameTimeFactor, 1);
}

TEST(GameRun, CommonEventsThatDoNotLoadEndTheGameWithAFailure) {
    InProcessGame game;
    // A version byte the reader does not know: the loader answers false.
    std::string file = testsupport::ReadFileText(game.folder / "Data/BasicData/CommonEvent.dat");
    ASSERT_GT(file.size(), 10u);
    file[10] = '\x42';
    game.folder.Write("Data/BasicData/CommonEvent.dat", file);
    int passes = 0;
    EXPECT_EQ(game.Run([&](int) { ++passes; }), kExitFailure);
    EXPECT_EQ(passes, 0);
}

TEST(GameRun, DemoGameLoadingScreenAndRunningScreenMatchTheirGoldens) {
    InProcessGame game(testsupport::DemoGameContent());
    platform::PixelBuffer loading;
    platform::PixelBuffer running;
    int result = game.Run([&](int pass) {
        if (pass == 0) {
            // The loading picture half way, as the outer loop draws it while it rebuilds.
            DrawLoadingScreen(kLoadingScreenLoad);
            DrawLoadingScreen(50);
            loading = platform::BackBuffer();
            // Fading in, half way: the same picture under a black veil of alpha 127.
            DrawLoadingScreen(-50);
            uint32_t veiled = platform::BackBuffer().At(100, 100);
            uint32_t clear = loading.At(100, 100);
            EXPECT_EQ((veiled >> 16) & 0xFF, ((clear >> 16) & 0xFF) * (255 - 127) / 255);
            EXPECT_EQ(veiled & 0xFF, (clear & 0xFF) * (255 - 127) / 255);
            DrawLoadingScreen(kLoadingScreenRelease);
        }
        if (pass == 3) {
            running = platform::BackBuffer();
            ShellState.SceneState = kSceneEnd;
        }
    });
    EXPECT_EQ(result, kExitSuccess);
    EXPECT_TRUE(testsupport::MatchesGolden(loading, "shell_loading_screen"));
    EXPECT_TRUE(testsupport::MatchesGolden(running, "shell_running_empty_game"));
}

// What the X server shows once it is the golden `name` (see CaptureOnceShown).
platform::PixelBuffer CaptureShown(const std::string& display, const std::string& file, const std::string& name) {
    return testsupport::CaptureOnceShown([&] { return testsupport::CaptureXScreen(display, file); }, name,
                                         [] { platform::PumpMessages(); });
}

TEST(GameRunUnderXvfb, TheDemoGamesWindowShowsItsGoldens) {
    // The demo game in a real X window the size of the screen: what the window shows is what
    // the back buffer held, the loading picture and the running (still empty) game alike.
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/import", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or ImageMagick is missing";
    testsupport::XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    server.UseForVideo();
    {
        // SDL's X11 back-end and the libraries it starts (D-Bus among them) keep buffers for the
        // life of the process. The leak checker passes over what this run allocates; the same
        // game runs headless, and checked, in the tests above.
        testsupport::LeakCheckPause x11Buffers;
        InProcessGame game(testsupport::DemoGameContent());
        platform::PixelBuffer loading;
        platform::PixelBuffer running;
        int result = game.Run([&](int pass) {
            if (pass == 0) {
                DrawLoadingScreen(kLoadingScreenLoad);
                DrawLoadingScreen(50);
                loading = CaptureShown(server.Display(), game.folder / "loading.png", "shell_loading_screen");
                DrawLoadingScreen(kLoadingScreenRelease);
            }
            if (pass == 3) {
                running = CaptureShown(server.Display(), game.folder / "running.png", "shell_running_empty_game");
                ShellState.SceneState = kSceneEnd;
            }
        });
        EXPECT_EQ(result, kExitSuccess);
        EXPECT_TRUE(testsupport::MatchesGolden(loading, "shell_loading_screen"));
        EXPECT_TRUE(testsupport::MatchesGolden(running, "shell_running_empty_game"));
    }
}

}  // namespace
