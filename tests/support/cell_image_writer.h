// Images whose every pixel tells which cell of a grid it lies in, for the tests of image division:
// a cell's pixels all have the colour CellColour(column, row, tint), and cells differ.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pixel_buffer.h"

namespace testsupport {

// The opaque colour of cell (column, row); `tint` tells two versions of one image apart.
uint32_t CellColour(int column, int row, int tint = 0);
// A width x height image of cellWidth x cellHeight cells (the last ones cut at the edges).
platform::PixelBuffer CellGridPixels(int width, int height, int cellWidth, int cellHeight, int tint = 0);
// Writes such an image as a PNG file (making no folders); false on failure.
bool WriteCellGridPng(const std::string& path, int width, int height, int cellWidth, int cellHeight, int tint = 0);

// Window images that read well in a golden. A nine-part image: `patterns` patterns stacked down,
// each 3 x 3 cells of cell x cell pixels; cell (column, row) of pattern p is filled with
// NinePartColour(column, row, p) inside a one-pixel rim of half its brightness.
uint32_t NinePartColour(int column, int row, int pattern);
platform::PixelBuffer NinePartPixels(int cell, int patterns);
// A wait cursor: `patterns` cells of width x cellHeight stacked down, each a triangle pointing
// down in PatternColour(p) on transparency (its middle column is filled from top to bottom).
uint32_t PatternColour(int pattern);
platform::PixelBuffer PatternStripPixels(int width, int cellHeight, int patterns);

}  // namespace testsupport
