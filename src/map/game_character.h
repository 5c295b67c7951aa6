// The map characters: the base of the player, the followers and the map events.
//
// Minimal for now: the records with what the game shell touches; the per-frame update and the
// drawing come with the map scene.
#pragma once

#include <string>

class Game_Character {
public:
    virtual ~Game_Character() = default;
    // Chooses the character's page or graphic again; `flag` is the caller's refresh mode.
    virtual void Refresh(int flag);
    // Sets the character's graphic file.
    void SetGraphic(const std::string& file);
    // Applies the chip settings (tile size, directions, frames) of the basic settings.
    void ApplyChipSettings();
    // Whether the character is on its way between cells (minimal for now: never).
    bool IsMoving() const { return false; }

    // Position in half tiles.
    int x = 0;
    int y = 0;
    std::string graphic;
};
