#include "map/game_event.h"

void Game_Event::ApplyTextInputColors() {}
