// The current map: its tile set and layers, live events, the runners of the parallel common
// events, and the display position; one instance, CurrentMap.
//
// Minimal for now: the fields the game shell touches, and an update that does nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "data/map_data.h"
#include "data/tileset.h"
#include "interpreter/common_event_runner.h"
#include "map/game_event.h"

struct Game_MapState {
    // The map file record: header (tile set, width and height in tiles), layers and events.
    MapData mapData;
    // Number of the current map; -1 while no map is loaded (the first frame loads one).
    int32_t mapId = -1;
    // Display position of the screen's top-left corner, in quarter pixels.
    int32_t displayX = 0;
    int32_t displayY = 0;
    std::vector<Game_Event> events;
    // The parallel common events, run in this order after the main interpreter.
    std::vector<CommonEventRunner> runners;
    // The map wraps around horizontally / vertically.
    uint8_t loopX = 0;
    uint8_t loopY = 0;
    // All tile sets of the game.
    TilesetList tilesets;

    // The map's size in tiles.
    int Width() const { return mapData.header.width; }
    int Height() const { return mapData.header.height; }

    // One frame of the map: refresh, scroll, shake, zoom and the events.
    void Update();
    // Loads the tile layers of `mapId` again (after a save that omitted them).
    void ReloadTiles(int mapId);
};

extern Game_MapState CurrentMap;

// Set while the frame update's reset pass updates the map (events read it when they refresh).
extern int ResetPassUpdating;
