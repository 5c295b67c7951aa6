// The numbering of tiles and chips, and the shape code of autotiles.
//
// A map layer cell holds a TileId: k (0..99,999) for tile k of the tile-set image, or for
// autotile c (1..31) the value (c + 1) x 100,000 plus four decimal digits that give the corner
// kind of each quarter (top-left, top-right, bottom-left, bottom-right, thousands to units).
// 100,000..199,999 is the empty autotile slot. The tile set's tables are indexed by ChipNumber:
// 0 the empty slot, 1..31 the autotiles, 32 + k tile k.
//
// A corner kind tells which of a quarter's neighbours continue the autotile: 0 neither side
// neighbour, 1 only the vertical one, 2 only the horizontal one, 3 both sides but not the
// diagonal, 4 all three.
#pragma once

#include <array>
#include <cstdint>

#include "data/tileset.h"

// TileIds of autotiles are (autotile + 1) x 100,000 plus a shape code.
inline constexpr int32_t kAutotileIdUnit = 100000;
// The first TileId past the last autotile (autotile 31 ends at 3,299,999). An id of exactly
// 3,300,000 would name a 32nd autotile slot that does not exist.
inline constexpr int32_t kAutotileIdEnd = 3300000;
// ChipNumbers: autotiles 1..31, then the tile-set tiles.
inline constexpr int32_t kAutotileCount = 31;
inline constexpr int32_t kFirstTileChip = static_cast<int32_t>(kTilesetAutotileChips);
// Corner kinds 0..4; the shape code of an autotile cell surrounded by itself.
inline constexpr int kCornerKinds = 5;
inline constexpr int32_t kFullAutotileShape = 4444;
// The ChipNumber of a TileId's cell that has none (negative or beyond the autotiles).
inline constexpr int32_t kNoChip = -1;

// The ChipNumber of a TileId; kNoChip for negative ids and ids from kAutotileIdEnd on.
int32_t ChipOfTileId(int32_t tileId);
// Whether the TileId names autotile 1..31 (not the empty slot).
bool IsAutotileId(int32_t tileId);
// The corner kind (0..4) of quarter q (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right)
// of an autotile TileId; -1 for a digit 5..9, which names no quarter of the image.
int AutotileQuarterKind(int32_t tileId, int quarter);

// The corner kind of a quarter from its vertical, horizontal and diagonal neighbour flags.
int AutotileCornerKind(bool vertical, bool horizontal, bool diagonal);
// The shape code of a cell from the nine flags of its neighbourhood, row by row from the
// top-left (flag 4 is the cell itself): 1 where that cell continues the autotile.
int32_t AutotileNeighbourCode(const std::array<bool, 9>& flags);
