// Map transfer: carries out the player transfer that the place-move command or the start of the
// game left in the shell state. A transfer within the current map only moves the player; one to
// another map sets that map up and lets the map view start afresh.
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "services/image_cache.h"
#include "services/sound_manager.h"
#include "shell/game_scene.h"
#include "state/shell_state.h"

void GameScene::TransferMap() {
    ShellState.transferPending = 0;
    const int targetMap = ShellState.transferTarget[0];
    const int targetX = ShellState.transferTarget[1];
    const int targetY = ShellState.transferTarget[2];
    const bool mapChanges = targetMap != CurrentMap.mapId;
    if (mapChanges) {
        SoundManager.ReleaseUnused(false);
        CurrentMap.Setup(targetMap);
        // The map could not be set up: the program is ending.
        if (ShellState.SceneState == kSceneEnd) return;
        CurrentMap.AutoplaySound();
    }
    Player.MoveToAndCenter(targetX, targetY);
    Player.Straighten();
    CurrentMap.refreshRequested = 1;
    // The sprite looks up the player's shadow image again.
    Player.loadedShadow = -1;
    // The pages are chosen with the player at the new place before anything runs there.
    CurrentMap.Update();
    if (mapChanges) {
        ReleaseCachedImages();
        if (mapView) mapView->Reset();
    }
    Player.ResetFollowers();
}
