#include "map/game_player.h"

Game_Player Player;

void Game_Player::Update(int inputStep, int moveStep) {
    (void)inputStep;
    (void)moveStep;
}
