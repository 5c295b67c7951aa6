/*
 * Plays a game without the outer loop by setting up the global state directly. Both constructors
 * note the game paths and the language and end in Enter, which points the paths at the folder,
 * loads the game data, resets the live records and creates the scene. RunFrames and RunCommands
 * then work on those globals, and the destructor resets the live records and puts the noted values
 * back. Because the state is global, two worlds must not be alive at the same time.
 */
#include "support/save_game_world.h"

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/database_loading.h"
#include "data/paths.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "pictures/picture_list.h"
#include "save/save_manager.h"
#include "save/save_snapshot.h"
#include "services/input_replay.h"
#include "services/sound_manager.h"
#include "shell/frame_update.h"
#include "shell/game_scene.h"
#include "shell/outer_loop.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/map_save_writer.h"
#include "support/records_writer.h"

namespace testsupport {

namespace {

// The start position of the default game in half tiles.
constexpr int kHalfTilesPerTile = 2;

void LinkAllDatabases() {
    // Each database gets pointers to all three, itself included.
    for (Database* database : {&SystemDatabase, &UserDatabase, &VariableDatabase}) {
        database->systemDatabase = &SystemDatabase;
        database->userDatabase = &UserDatabase;
        database->variableDatabase = &VariableDatabase;
    }
}

// The live records of a game that has not run a frame yet.
void FreshLiveGame() {
    ShellState = decltype(ShellState)();
    SoundManager::ResetPassState();
    // Must follow the reset of ShellState above, which would overwrite it.
    ShellState.SceneState = kSceneRunning;
    AbortFrameUpdate = 0;
    DatabaseAccessError = 0;
    ReplayPlaybackOn = 0;
    ActiveInputReplay = InputReplay();
    CurrentScreenState = ScreenState();
    Variables = VariableStore();
    Player = Game_Player();
    CurrentMap = Game_MapState();
    ActivePictures = PictureList();
    // Must follow the assignment of Variables, which replaces the whole store and this pointer
    // with it.
    Variables.state = &CurrentScreenState;
    TheSaveManager = SaveManager();
}

}  // namespace

GameFolderContent SaveTestGameContent() {
    GameFolderContent content;
    content.normalVariables = 100;
    return content;
}

bool WriteSaveGameFolder(const std::string& gameFolder, GameFolderContent content) {
    // `content` is a copy, so the caller's settings keep their own MIDI byte.
    content.settings.byteSettings[BasicSettings::kByteUsesMidi] = 0;
    return WriteGameFolder(gameFolder, content);
}

std::vector<uint8_t> LiveGameParts() {
    SaveSnapshot snapshot;
    snapshot.TakeLiveGame();
    // The replay is set apart from the rest of the snapshot, and before the passes that write it.
    snapshot.replay = ActiveInputReplay;
    return WriteSavePasses([&] { snapshot.Write(); });
}

// `folder` is declared ahead of gameFolder_, so its path exists when gameFolder_ is initialised.
// The paths and the language are noted here because Enter changes them.
SaveGameWorld::SaveGameWorld(GameFolderContent content)
    : gameFolder_(folder.Path()),
      savedBasePath_(BasePath),
      savedDataFolder_(DataFolder),
      savedDataPath_(DataPath),
      savedLanguage_(SystemLanguage) {
    RequireWritten(WriteSaveGameFolder(folder.Path(), content), "the game in " + folder.Path());
    Enter(content);
}

SaveGameWorld::SaveGameWorld(const std::string& gameFolder, const GameFolderContent& content)
    : folder(TempFolder::None()),
      gameFolder_(gameFolder),
      savedBasePath_(BasePath),
      savedDataFolder_(DataFolder),
      savedDataPath_(DataPath),
      savedLanguage_(SystemLanguage) {
    Enter(content);
}

void SaveGameWorld::Enter(const GameFolderContent& content) {
    // gameFolder_ has no trailing slash, so each step adds one: "/tmp/g" with the data folder
    // "Data" gives the DataPath "/tmp/g/Data/".
    BasePath = gameFolder_ + "/";
    DataFolder = content.dataFolder + "/";
    DataPath = BasePath + DataFolder;
    TheBasicSettings = BasicSettings();
    TheBasicSettings.Load(DataPath + "BasicData/Game.dat", false);
    CommonEventList = CommonEventTable();
    LoadCommonEvents(kCommonEventFile);
    // Works on the list loaded just above, so the order of the two matters.
    RebuildCommonEventNameIndex();
    LoadAllDatabases(false);
    BuildDatabaseNameIndexes();
    LinkAllDatabases();

    FreshLiveGame();
    SoundManager::ResetTempSoundEntries();
    // The tilesets, the compiled lists and the interpreter reset go into records that
    // FreshLiveGame has just replaced; done before it, they would be lost.
    LoadTilesets(CurrentMap.tilesets);
    Variables.CompileCommonEventLists();
    CurrentScreenState.mainInterpreter.Reset(true);
    CurrentMap.mapId = -1;
    // Sends the first frame to the start map, in half tiles: a start at tile (4, 3) becomes (8,
    // 6).
    ShellState.transferTarget = {content.startMap, content.startX * kHalfTilesPerTile,
                                 content.startY * kHalfTilesPerTile};
    scene = std::make_unique<GameScene>();
    scene->drawThisFrame = 0;
    // Drops popups raised while loading, so that TakePopups begins with those of the running game.
    ErrorPopupHistory().clear();
}

SaveGameWorld::~SaveGameWorld() {
    // The scene goes first, while the records it ran on still hold its game.
    scene.reset();
    FreshLiveGame();
    // FreshLiveGame leaves the scene state at running, so this has to come after it.
    ShellState.SceneState = kSceneTitle;
    TheBasicSettings = BasicSettings();
    CommonEventList = CommonEventTable();
    BasePath = savedBasePath_;
    DataFolder = savedDataFolder_;
    DataPath = savedDataPath_;
    SystemLanguage = savedLanguage_;
    TestPlay = 0;
    ErrorPopupHistory().clear();
}

void SaveGameWorld::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        // Gives each frame a full command budget; otherwise the count would carry over from the
        // frame before.
        ShellState.FrameCommandCount = 0;
        scene->drawThisFrame = 0;
        scene->UpdateFrame();
    }
}

void SaveGameWorld::RunCommands(std::vector<EventCommand> commands, bool parallel) {
    commands.push_back(Command(0));
    EventInterpreter& main = CurrentScreenState.mainInterpreter;
    // Start gets the interpreter's own member and not the parameter, so the commands outlive this
    // call.
    main.ownCommands = std::move(commands);
    main.Start(main.ownCommands, -1, -1);
    main.isParallel = parallel ? 1 : 0;
    ShellState.FrameCommandCount = 0;
    main.Run();
}

// Moves the history out, so a popup is handed over once: a second call right after gives an empty
// list.
std::vector<std::string> SaveGameWorld::TakePopups() {
    std::vector<std::string> popups = std::move(ErrorPopupHistory());
    ErrorPopupHistory().clear();
    return popups;
}

}  // namespace testsupport
