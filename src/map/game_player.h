// The player character with its five followers; one instance, Player.
//
// Minimal for now: the update does nothing.
#pragma once

#include <vector>

#include "map/game_character.h"

class Game_Player : public Game_Character {
public:
    // One frame of the player: `inputStep` reads input and starts moves, `moveStep` moves and
    // triggers events. Newer games run the two steps apart, older ones together.
    void Update(int inputStep, int moveStep);

    // The five followers (character ids -3 to -7).
    std::vector<Game_Character> followers = std::vector<Game_Character>(5);
};

extern Game_Player Player;
