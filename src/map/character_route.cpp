// The move-route interpreter of characters.
//
// Minimal for now: a forced route is not executed and its variables are not checked; the route
// commands come with the move-route work.
#include "map/game_character.h"

void Game_Character::RunMoveRoute() {}

void Game_Character::CheckRouteVariables() {}
