// A game running in memory on a game folder written into a temporary folder, for the save tests:
// the game paths point into the folder, the game data is loaded the way each outer-loop pass loads
// it, the live state is fresh and the first frame enters the start map. Frames run through the
// game scene's frame update, headless and without drawing.
//
//   testsupport::SaveGameWorld world;
//   world.RunFrames(3);
//   ASSERT_TRUE(TheSaveManager.Save(1, kDefaultSaveName));   // <folder>/Save/SaveData01.sav
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "support/game_folder_writer.h"
#include "support/temp_folder.h"

class GameScene;

namespace testsupport {

// The default game with 100 normal variables.
GameFolderContent SaveTestGameContent();
// Writes the game folder of `content` as a save world plays it (without MIDI) into `gameFolder`.
bool WriteSaveGameFolder(const std::string& gameFolder, GameFolderContent content);

class SaveGameWorld {
public:
    explicit SaveGameWorld(GameFolderContent content = SaveTestGameContent());
    // The game of `content` from the folder `gameFolder` (no trailing "/"), where
    // WriteSaveGameFolder wrote it before: a run of many short worlds of one game (a fuzz target's) writes it once.
    // `folder` is none (its path empty); operator/ names the files of `gameFolder`.
    SaveGameWorld(const std::string& gameFolder, const GameFolderContent& content);
    ~SaveGameWorld();
    SaveGameWorld(const SaveGameWorld&) = delete;
    SaveGameWorld& operator=(const SaveGameWorld&) = delete;

    // Runs whole frames of the game (the first one enters the start map).
    void RunFrames(int frames);
    // Runs the commands (the end command is added) on the main interpreter within one frame's
    // command budget, outside the frame update; `parallel` runs them as a parallel event would.
    void RunCommands(std::vector<EventCommand> commands, bool parallel = false);
    // The error popups since the last call, their lines joined by "\n"; clears them.
    std::vector<std::string> TakePopups();
    // The absolute path of a file of the game folder.
    std::string operator/(const std::string& relative) const { return gameFolder_ + "/" + relative; }

    TempFolder folder;
    std::unique_ptr<GameScene> scene;

private:
    // Points the game paths at the written folder and loads the game the way a pass does.
    void Enter(const GameFolderContent& content);

    std::string gameFolder_;
    std::string savedBasePath_, savedDataFolder_, savedDataPath_;
    // Reading the game's settings chooses the language by their rule.
    int savedLanguage_;
};

// The live game's parts A to G as a save holds them (what a save of the live game would hold).
std::vector<uint8_t> LiveGameParts();

}  // namespace testsupport
