// One live map event with its active page and its own interpreters.
//
// Minimal for now: the operations the game shell calls do nothing.
#pragma once

#include "map/game_character.h"

class Game_Event : public Game_Character {
public:
    // Applies the colours of an open keyboard text entry of the event's interpreters.
    void ApplyTextInputColors();

    int id = 0;
};
