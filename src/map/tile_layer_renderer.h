// Draws the three tile layers of the current map: tile-set tiles, animated autotiles put
// together from quarter pieces and, in the chip-image drawing mode (ScreenState::mapDrawMode 1),
// one image per chip from the chip-image table of the screen state.
//
// The map view calls Draw three times a frame: pass 0 before the characters, pass 1 once for each
// map row between the characters standing on that row, pass 2 after the characters. A chip's
// priority (0 below the characters, 1 on its own row, 2 above them) decides the pass that draws
// it; a per-cell table remembers the last layer drawn in this frame, so that every layer of every
// visible cell is drawn once and in layer order: a layer whose priority is above the pass holds
// back the layers over it until a later pass.
//
// The visible range of tiles (ShellState.MapVisibleRange: first column, first row, end column, end
// row, column offset, row offset; the ends exclusive, counted in tiles from the view's top-left
// tile) is computed once a frame by the first pass that needs it; the map view marks it stale
// before pass 0. The character sprites and the draw order read its first row.
//
// Images come from the image cache: the tile-set image in tile-size cells (tile k is cell k + 1),
// each autotile image in half-tile cells: the quarter (qx, qy) of corner kind d in animation frame
// f is cell (2d + qy) x (2 x frames) + 2f + qx + 1, frames = image width / tile size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "map/tile_numbering.h"

// Side of the per-cell tables: a visible range is kept below 150 tiles across and down.
inline constexpr int kTileTableSide = 200;
// The widest and tallest visible range in tiles.
inline constexpr int kMaxVisibleTiles = 150;
// Chip priorities.
inline constexpr uint8_t kPriorityBelow = 0;
inline constexpr uint8_t kPriorityRow = 1;
inline constexpr uint8_t kPriorityAbove = 2;
// The passes of Draw.
inline constexpr uint8_t kPassBelow = 0;
inline constexpr uint8_t kPassRow = 1;
inline constexpr uint8_t kPassAbove = 2;
// The map frame counter advances the autotile animation one frame every 20 frames.
inline constexpr int32_t kAutotileFrameLength = 20;

// The indexes of ShellState.MapVisibleRange.
enum VisibleRangeIndex : size_t {
    kRangeFirstColumn = 0,
    kRangeFirstRow = 1,
    kRangeEndColumn = 2,
    kRangeEndRow = 3,
    kRangeColumnOffset = 4,
    kRangeRowOffset = 5,
};

// The visible range by the settings of the current screen state and map (zoom percent below 1
// counts as 1).
std::array<int, 6> ComputeVisibleRange();
// The range of the chip-image mode: the widening formula whatever the setting, ten rows more above.
std::array<int, 6> ComputeChipImageRange();

class TileLayerRenderer {
public:
    // Loads the images of the current map's tile set and builds the chip priorities.
    TileLayerRenderer();

    // Loads the images, then takes every chip's priority from its TileFlags.
    void BuildPriorities();
    // Loads the images of the current drawing mode into the image cache.
    void LoadTileImages();
    // Draws one pass; `row` is the absolute map row for pass 1 and ignored otherwise.
    void Draw(uint8_t pass, int32_t row);
    // The autotile queries of the extended set-variable command at the half-tile position (x, y)
    // of `layer` (which the caller has found to hold an autotile): 0 the shape code with each
    // digit plus 1 (or one quarter's digit plus 1), 1 the animation frame plus 1, 2 the frame
    // count, 3 one quarter's image cell now (-1 for the whole tile), 4 the length of an animation
    // cycle in map frames, 5 `chip`.
    int32_t AutotileInfo(int32_t kind, int32_t chip, int32_t x, int32_t y, int32_t layer, bool quarterAddressed) const;

    // The images last loaded: the tile-set image name and cache index (-1 none), per autotile
    // (autotile c at index c - 1) its name, cache index, frame count and whether it was loaded.
    std::string baseImageName;
    int32_t baseImageCacheIndex = -1;
    std::array<std::string, kAutotileCount> autotileImageNames;
    std::array<int32_t, kAutotileCount> autotileCacheIndices;
    std::array<int32_t, kAutotileCount> autotileFrameCounts;
    std::array<uint8_t, kAutotileCount> autotileLoaded;
    // Per ChipNumber: kPriorityBelow, kPriorityRow or kPriorityAbove.
    std::vector<uint8_t> chipPriorities;
    // The map frame counter / 20, refreshed by every pass.
    int32_t animationCounter = 0;
    // kTileTableSide x kTileTableSide, row-major, indexed [row + row offset][column + column
    // offset]: the last layer drawn this frame (-1 none), for the two drawing modes, and the chain
    // of the next non-empty columns of the chip-image mode. Empty until their mode first draws.
    std::vector<int32_t> drawnLayerTable;
    std::vector<int32_t> chipDrawnLayerTable;
    std::vector<int32_t> rowRunTable;
    // Chip-image mode, per chip-image table entry: the whole image (0 none) and its frames.
    std::vector<int32_t> chipImageGraphs;
    std::vector<std::vector<int32_t>> chipFrameHandles;
    // The view's top-left corner in pixels; the frame update sets it from the map's display
    // position each frame, pass 0 folds it into the map and moves it by the shake.
    int32_t viewX = 0;
    int32_t viewY = 0;
    // The top-left map cell the row-run table was built for (-1, -1: never), so that a new
    // renderer always builds its own.
    std::array<int32_t, 2> rowRunKey{-1, -1};

private:
    void LoadFirstModeImages();
    void LoadChipImages();
    // The chip-image mode's pass.
    void DrawRuns(uint8_t pass, int32_t row);
    // Rebuilds rowRunTable when the view's top-left map cell moved or a tile command marked it.
    void BuildRowRuns(int32_t firstColumn, int32_t columns, int32_t firstRow, int32_t rows);
    // The priority of a chip; chips beyond the table count as below the characters.
    uint8_t PriorityOf(int32_t chip) const;
};
