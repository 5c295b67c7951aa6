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

}  // namespace testsupport
