#include "shell/outer_loop.h"

#include <cstdlib>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/archive_layer.h"
#include "data/basic_settings.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/database_loading.h"
#include "data/game_files.h"
#include "data/paths.h"
#include "interpreter/commands/flow.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "pictures/picture_list.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/window.h"
#include "platform/window_modes.h"
#include "save/save_manager.h"
#include "services/debug_log_window.h"
#include "services/download.h"
#include "services/game_ini.h"
#include "services/image_cache.h"
#include "services/input_replay.h"
#include "services/input_state.h"
#include "services/kit_text.h"
#include "services/loading_screen.h"
#include "services/mask_screen.h"
#include "services/midi_library.h"
#include "services/sound_manager.h"
#include "shell/frame_loop.h"
#include "shell/frame_update.h"
#include "shell/game_scene.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "text/font_manager.h"



namespace {

// Each step of the loading picture's fades lasts one 60 Hz frame.
constexpr int kFadeStepMs = 16;
constexpr int kReturnFadeSteps[] = {-100, -67, -34, -1};
constexpr int kLeaveFadeSteps[] = {100, 130, 160, 190};
// Basic-settings string that names the player's graphic.
constexpr size_t kStringPlayerGraphic = 7;
// System variables that the start of a game sets to -1.
constexpr int kFirstResetSystemVariable = 1;
constexpr int kLastResetSystemVariable = 4;
// Information overlay modes: shown in test play, hidden otherwise.
constexpr int kInfoDisplayTestPlay = 1;
constexpr int kInfoDisplayHidden = -10;
// Positions in the system database are in tiles; the transfer target is in half tiles.
constexpr int kHalfTilesPerTile = 2;

void FadeLoadingScreen(const int (&steps)[4]) {
    for (int value : steps) {
        DrawLoadingScreen(value);
        platform::WaitMs(kFadeStepMs);
    }
}

void LinkDatabases(Database& database) {
    database.systemDatabase = &SystemDatabase;
    database.userDatabase = &UserDatabase;
    database.variableDatabase = &VariableDatabase;
}

// Releases the images of the last game (also those of the loading picture) and loads the loading
// picture again.
void ReleaseGameImages() {
    platform::SetDrawTarget(platform::kBackBufferTarget);
    ReleaseCachedImages();
    platform::DeleteAllImages();
    platform::DeleteAllSoftImages();
    ScreenMask.DeleteAll();
}

// One pass: the whole game state afresh. False when the common events could not be loaded.
bool RebuildGameState(GameScene& scene, bool& titleFirstPass, bool& databasesFirstPass) {
    DrawLoadingScreen(20);
    ShellState.MakeScreenGraphs();
    ActivePictures.Clear(true);
    scene.Initialize();

    // "Game.dat" beside the program is the second place tried; when neither reads, the message
    // names both.
    const std::string settingsFile = DataPath + kBasicSettingsFile;
    const std::string besideProgram = BasePath + kBasicSettingsFileName;
    if (!TheBasicSettings.Load(settingsFile, false)) {
        if (GameFileExists(besideProgram))
            TheBasicSettings.Load(besideProgram, true);
        else
            ReportUnreadableBasicSettings({settingsFile, besideProgram});
    }
    SystemLanguage = ApplySystemLanguageRule(SystemLanguage);
    DrawSamplingMode = TheBasicSettings.SmoothScaling();
    DrawLoadingScreen(30);
    RunWhenInactive = TheBasicSettings.RunWhileInactive();
    platform::SetRunWhenInactive(RunWhenInactive != 0);
    platform::SetMouseCursorVisible(CurrentScreenState.mouseCursorShown != 0);

    ImportedCommonEventFiles.clear();
    CommonEventNameIndex.clear();
    CommonEventList = CommonEventTable();
    DrawLoadingScreen(33);
    if (!LoadCommonEvents(kCommonEventFile)) return false;
    DrawLoadingScreen(37);
    RebuildCommonEventNameIndex();

    DrawLoadingScreen(40);
    UpdateWindowTitle(2);
    for (int kind : {kSoundBgm, kSoundBgs, kSoundSe}) SoundManager.Play(kind, -1, 0, 0, -1);
    for (int i = 0; i < 3; ++i) SoundManager.Update();
    DrawLoadingScreen(45);
    platform::DeleteAllSounds();
    SoundManager = decltype(SoundManager)();
    SoundManager.SetupTables();
    SoundManager.Update();

    DrawLoadingScreen(50);
    AbortFrameUpdate = 0;
    PrepareInputReplayForPass();

    if (!databasesFirstPass || TestPlay != 0) LoadAllDatabases(false);
    DrawLoadingScreen(55);
    databasesFirstPass = false;

    GameFonts.ChooseDefaultFont();
    DrawLoadingScreen(63);
    LoadIconList();
    ShellState.MakeScreenGraphs();
    DrawLoadingScreen(67);
    // The fresh record holds no capture images: the ones made just now would otherwise stay in
    // memory, unreachable, until the next return to the title deletes every image.
    ShellState.ReleaseScreenGraphs();
    ShellState = decltype(ShellState)();
    ActiveDownload.lastHttpStatus = 0;
    SoundManager::ResetPassState();
    SoundManager::ResetTempSoundEntries();
    DrawLoadingScreen(71);

    VariableDatabase = Database();
    LoadDatabase(VariableDatabase, "BasicData/CDataBase");

    Variables = VariableStore();
    CurrentScreenState = ScreenState();
    Player = Game_Player();
    Player.SetGraphic(TheBasicSettings.String(kStringPlayerGraphic));
    CurrentMap = Game_MapState();
    ActivePictures = PictureList();
    ResetInputGlobals();
    Variables.state = &CurrentScreenState;

    DrawLoadingScreen(77);
    for (int n = kFirstResetSystemVariable; n <= kLastResetSystemVariable; ++n) WriteSystemNumber(Variables, n, -1);
    Player.ApplyChipSettings();
    CurrentScreenState.frameSkipLevel = FrameSkipSetting;
    ApplyFrameSkip(FrameSkipSetting);

    DrawLoadingScreen(80);
    TheSaveManager = SaveManager();

    ShellState.SceneState = kSceneRunning;
    CurrentMap.mapId = -1;
    ShellState.transferPending = 0;
    ShellState.transferTarget = {GetDatabaseInt(SystemDatabase, kStartPositionType, 0, 0),
                                 GetDatabaseInt(SystemDatabase, kStartPositionType, 0, 1) * kHalfTilesPerTile,
                                 GetDatabaseInt(SystemDatabase, kStartPositionType, 0, 2) * kHalfTilesPerTile};

    ShellState.MakeScreenGraphs();
    LoadTilesets(CurrentMap.tilesets);
    DrawLoadingScreen(85);
    if (TestPlay != 0) {
        BuildDatabaseNameIndexes();
        ShellState.InfoDisplayMode = kInfoDisplayTestPlay;
    } else {
        ShellState.InfoDisplayMode = kInfoDisplayHidden;
    }

    UpdateWindowTitle(3);
    DrawLoadingScreen(90);
    Variables.CompileCommonEventLists();
    DrawLoadingScreen(100);
    UpdateWindowTitle(4);
    titleFirstPass = false;
    CurrentScreenState.mainInterpreter.Reset(true);

    LinkDatabases(SystemDatabase);
    LinkDatabases(UserDatabase);
    LinkDatabases(VariableDatabase);

    FadeLoadingScreen(kLeaveFadeSteps);
    DrawLoadingScreen(kLoadingScreenRelease);
    return true;
}

}  // namespace

int RunOuterLoop(GameScene& scene) {
    ReleaseGameImages();
    DrawLoadingScreen(kLoadingScreenLoad);
    bool titleFirstPass = true;
    bool databasesFirstPass = true;
    bool firstPass = true;
    for (;;) {
        if (!firstPass) {
            // Back to the title: the loading picture comes back, fading in.
            ShellState.StateReloadPending = 1;
            platform::SetDrawTarget(platform::kBackBufferTarget);
            DrawLoadingScreen(kLoadingScreenRelease);
            ReleaseGameImages();
            DrawLoadingScreen(kLoadingScreenLoad);
            FadeLoadingScreen(kReturnFadeSteps);
        }
        firstPass = false;
        if (!RebuildGameState(scene, titleFirstPass, databasesFirstPass)) return kExitFailure;
        // The inner loop: the frame loop runs while the game does; a quit reported by the pump
        // ends everything.
        for (;;) {
            if (!platform::PumpMessages()) return kExitSuccess;
            if (ShellState.SceneState == kSceneRunning) scene.DispatchState();
            if (ShellState.SceneState == kSceneEnd) return kExitSuccess;
            if (ShellState.SceneState == kSceneTitle) break;
        }
    }
}

void ShutDown() {
    if (DebugWindowOpen != 0) DebugLogWindow::Close();
    ActiveDownload.WaitForWorker();
    for (const std::string& path : PreloadedArchives) ReleaseArchive(path);
    platform::DeleteMaskScreen();
    platform::DeleteAllImages();
    platform::DeleteAllSoftImages();
    DeleteAllFonts();
    platform::DeleteAllSounds();
    if (MidiEnabled == 1) MidiLibrary::Instance().ClearList();
    platform::ShutdownAudio();
    WriteGameIni(0, CurrentScreenState.frameSkipLevel);
    platform::WaitMs(100);
    RemoveGameFonts();
    platform::CloseWindow();
}

void ShutDownAndExit(int exitCode) {
    ShutDown();
    std::exit(exitCode);
}

void RestartProgram() {
    FlushDirtySaves();
    ShutDown();
    // The new process starts in our current folder, which is never changed: the game folder's
    // files are named by absolute paths throughout.
    platform::StartProgramAgain();
    std::exit(kExitSuccess);
}
