// Map transfer: moves the player to the pending transfer target.
//
// Minimal for now: the target's map becomes the current map id and the player stands on the
// target cell; the map file is not loaded yet.
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "shell/game_scene.h"
#include "shell/shell_state.h"

void GameScene::TransferMap() {
    CurrentMap.mapId = ShellState.transferTarget[0];
    Player.x = ShellState.transferTarget[1];
    Player.y = ShellState.transferTarget[2];
    ShellState.transferPending = 0;
}
