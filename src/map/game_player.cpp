#include "map/game_player.h"

Game_Player Player;

Game_Player::Game_Player() {
    ApplyChipSettings();
    graphicFile.clear();
    isPlayer = 1;
    slideAlways = 1;
    loadedShadow = -1;
    playerFlag = 0;
    stepHistory.clear();
    route.commands.clear();
    followers.resize(kFollowerCount);
    for (int i = 0; i < kFollowerCount; ++i) {
        followers[i].through = 1;
        followers[i].isFollower = 1;
        followers[i].characterId = kCharacterFirstFollower - i;
    }
}

void Game_Player::Update(int inputStep, int moveStep) {
    (void)inputStep;
    (void)moveStep;
}

void Game_Player::RecordStep(int direction) {
    if (moveTogether != 0)
        lastStepDirection = direction;
    else
        stepHistory.insert(stepHistory.begin(), direction);
    playerFlag = 1;
}
