#include "map/game_map_state.h"

Game_MapState CurrentMap;
int ResetPassUpdating = 0;

void Game_MapState::Update() {}

void Game_MapState::ReloadTiles(int id) { (void)id; }
