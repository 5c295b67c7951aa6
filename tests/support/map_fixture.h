// Small maps in memory for the map-scene tests, and a scope that keeps the globals the map scene
// reads (screen and tile size, frame factor, basic settings, the current map, the player, the
// screen and shell states, the sounds' pass state, the animation table, the random generator and
// the save cursor) and gives them back when the test ends.
//
//   MapGlobals globals;                         // 640 x 480, tiles of 32, FrameTimeFactor 1
//   TestMap map(4, 3);                          // 4 x 3 tiles, every cell an empty autotile slot
//   map.SetTile(0, 1, 2, 5);                    // layer 0, tile (1, 2): tile-set tile 5
//   map.SetFlags(TestMap::TileChip(5), 0x0F);   // ... which is a wall
//   map.Apply();                                // becomes CurrentMap (map id 1)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/basic_settings.h"
#include "map/game_character.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "services/sound_manager.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

namespace testsupport {

class MapGlobals {
public:
    MapGlobals();
    ~MapGlobals();
    MapGlobals(const MapGlobals&) = delete;
    MapGlobals& operator=(const MapGlobals&) = delete;

private:
    int tileSize_, screenWidth_, screenHeight_, screenScale_, frameTimeFactor_, saveFormat_;
    uint32_t random_;
    BasicSettings settings_;
    Game_MapState map_;
    Game_Player player_;
    ScreenState screen_;
    struct ShellState shell_;
    SoundPassState soundPass_;
    CharacterAnimationTable animation_;
};

// Builds a map of TileIds and TileFlags and installs it as CurrentMap.
class TestMap {
public:
    // Every cell of the three layers holds the empty autotile slot (chip 0); the flag table
    // covers the autotile chips and `tiles` tile-set tiles, all passable.
    TestMap(int32_t width, int32_t height, int tiles = 16);

    // The ChipNumber of tile-set tile k and of autotile c.
    static int32_t TileChip(int32_t k) { return k + 32; }
    static int32_t AutotileChip(int32_t c) { return c; }
    // The TileId of autotile c with an arbitrary shape.
    static int32_t AutotileId(int32_t c) { return (c + 1) * 100000 + 1234; }

    TestMap& SetTile(int layer, int32_t x, int32_t y, int32_t tileId);
    TestMap& SetFlags(int32_t chip, int32_t flags);
    TestMap& SetTerrainTag(int32_t chip, uint8_t tag);
    TestMap& Loop(bool horizontal, bool vertical);
    // Makes it the current map (map id 1); events and display are reset.
    void Apply() const;

    Game_MapState state;
};

// A map event standing at (x, y) half tiles, solid and with a graphic unless told otherwise.
Game_Event EventAt(int32_t id, int32_t x, int32_t y, bool graphic = true, bool through = false);

}  // namespace testsupport
