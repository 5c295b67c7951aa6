// Changes events make to the current map's tiles while it is shown: the flags of one chip, the
// whole tile set, and a rectangle of one tile layer with the autotile shapes around it repaired.
// Each marks what the map drawing must load or rebuild on the next frame. Out-of-range chips,
// tile sets, layers and positions change nothing.
#pragma once

#include <cstdint>

// Every chip's flags as they were when the map or its tile set was set up.
void RestoreChipFlags();
// Sets the TileFlags of a ChipNumber.
void SetChipFlags(int32_t chip, int32_t flags);
// The number of chips the flag table covers.
int32_t ChipFlagCount();
// Gives the map tile set n; the layers keep their TileIds and are drawn with the new images.
void ChangeMapTileset(int32_t n);
// Fills the cells (x..x+width-1, y..y+height-1) of layer 0..2 (clipped to the map) with a chip:
// an autotile slot (below 32) as its full shape, a tile-set tile as itself. Then every autotile
// cell on the rectangle's edge and around it takes the shape its neighbours give it; cells beyond
// the map's edge count as continuing every autotile.
void OverwriteTiles(int layer, int32_t x, int32_t y, int32_t width, int32_t height, int32_t chip);
