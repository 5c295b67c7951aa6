// Images of the map scene in the layouts the map drawing reads, drawn by our own code: tile sets,
// autotiles, char-chips, shadows, panoramas and fogs. The map-drawing tests, the benchmark and
// the demo game write them as PNG files.
//
// Every image is easy to read in a golden: tiles differ by colour, an autotile's quarters show
// their corner kind by where their shore lines run, a char-chip cell shows its row by where its
// face looks and its column by the position of its feet.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pixel_buffer.h"

namespace testsupport {

// A tile-set image of 8 x `rows` tiles of `tile` pixels. Row 0 holds opaque ground tiles (each its
// own colour with a darker frame), the later rows objects on a transparent ground: a coloured
// block in the middle of the tile, so that layers show through around it.
platform::PixelBuffer TilesetPixels(int tile, int rows);
// An autotile image of `frames` animation frames (frames x tile wide, 5 tiles high): band d holds
// the four quarters of corner kind d; `colour` is the water, the shore lines are sand-coloured,
// and the ripples move with the frame.
platform::PixelBuffer AutotilePixels(int tile, int frames, uint32_t colour);
// A char-chip image of `rows` rows (4 for every layout but the single-cell one) of `columns`
// cells, each cellWidth x cellHeight: a figure in `colour` whose face looks down, left, right or
// up by row (a second, paler figure in the right half of each row when `diagonalHalf`), its feet
// moving with the column.
platform::PixelBuffer CharChipPixels(int columns, int cellWidth, int cellHeight, uint32_t colour, bool diagonalHalf,
                                     int rows = 4);
// A shadow image: 4 rows of `columns` cells, a dark translucent oval at the bottom of each cell.
platform::PixelBuffer ShadowPixels(int columns, int cellWidth, int cellHeight);
// An opaque panorama: a sky gradient with a grid of marks that shows how far it scrolled.
platform::PixelBuffer PanoramaPixels(int width, int height);
// A fog: translucent pale clouds on a transparent ground, one in each cell of kFogCloudWidth x
// kFogCloudHeight from the top left corner. A fog whose sides are whole numbers of cells tiles
// without a seam.
inline constexpr int kFogCloudWidth = 48;
inline constexpr int kFogCloudHeight = 32;
platform::PixelBuffer FogPixels(int width, int height);

// Writes pixels as a PNG file, making its folders; false on failure.
bool WriteImagePng(const std::string& path, const platform::PixelBuffer& pixels);

}  // namespace testsupport
