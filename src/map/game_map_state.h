// The current map: its tile set and layers, live events, the runners of the parallel common
// events, and the display position; one instance, CurrentMap.
//
// Minimal for now: the fields the game shell touches, and an update that does nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/common_event_runner.h"
#include "map/game_event.h"

struct Game_MapState {
    // Number of the current map; -1 while no map is loaded (the first frame loads one).
    int32_t mapId = -1;
    // Display position of the screen's top-left corner, in quarter pixels.
    int32_t displayX = 0;
    int32_t displayY = 0;
    std::vector<Game_Event> events;
    // The parallel common events, run in this order after the main interpreter.
    std::vector<CommonEventRunner> runners;

    // One frame of the map: refresh, scroll, shake, zoom and the events.
    void Update();
    // Loads the tile layers of `mapId` again (after a save that omitted them).
    void ReloadTiles(int mapId);
};

extern Game_MapState CurrentMap;

// Set while the frame update's reset pass updates the map (events read it when they refresh).
extern int ResetPassUpdating;
