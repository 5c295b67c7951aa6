#include "support/in_process_game.h"

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/window.h"
#include "services/image_cache.h"
#include "services/sound_manager.h"
#include "shell/frame_loop.h"
#include "shell/startup.h"
#include "state/shell_state.h"

namespace testsupport {

namespace {

// A process starts with no game: no images cached and no map or player. The game scene that
// start-up builds draws its map view from them before the outer loop replaces them, so a game
// left over from an earlier run here (after ShutDown, whose deleted images the cache still
// names) would load its tile set through stale handles and report it as 0 pixels wide.
void ForgetTheLastGame() {
    ReleaseCachedImages();
    CurrentMap = Game_MapState();
    Player = Game_Player();
}

}  // namespace

InProcessGame::InProcessGame(GameFolderContent content) {
    content.settings.byteSettings[BasicSettings::kByteUsesMidi] = 0;
    RequireWritten(WriteGameFolder(folder.Path(), content), "the game in " + folder.Path());
    platform::SetProgramPath(folder / "Game");
    clock_ = std::make_shared<platform::VirtualClock>(1000000, 5);
    platform::SetClock(clock_);
    platform::StartScriptedInput();
    DataFolder = "Data/";
    TheBasicSettings = BasicSettings();
    FrameCounter::Restart();
}

InProcessGame::~InProcessGame() {
    FramePassHook = nullptr;
    platform::StopScriptedInput();
    platform::SetClock(nullptr);
    platform::CloseWindow();
    TheBasicSettings = BasicSettings();
    ShellState = decltype(ShellState)();
    SoundManager::ResetPassState();
    ForgetTheLastGame();
}

int InProcessGame::Run(const std::function<void(int)>& onPass, const std::string& commandLine) {
    int pass = 0;
    FramePassHook = [&](GameScene&) { onPass(pass++); };
    ForgetTheLastGame();
    return RunGame(commandLine);
}

}  // namespace testsupport
