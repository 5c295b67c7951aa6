// One live map event: a character built from a map event record whose behaviour comes from its
// active page.
//
// Minimal for now: construction places the event; the page choice, triggers, autonomous movement
// and the event's own interpreter come with the map events' work. The update runs the character
// part only.
#pragma once

#include <cstdint>

#include "data/map_data.h"
#include "map/game_character.h"

class Game_Event : public Game_Character {
public:
    Game_Event() = default;
    // Builds the live event of `record` on map `mapId` and places it on its cell.
    Game_Event(int32_t mapId, const MapEventData& record);

    // Chooses the active page.
    void Refresh(int flag) override;
    // One frame of the event.
    void Update();
    // Applies the colours of an open keyboard text entry of the event's interpreters.
    void ApplyTextInputColors();

    int32_t mapId = -1;
    MapEventData record;
};
