#include "map/game_character.h"

void Game_Character::Refresh(int flag) { (void)flag; }

void Game_Character::SetGraphic(const std::string& file) { graphic = file; }

void Game_Character::ApplyChipSettings() {}
