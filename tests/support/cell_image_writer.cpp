#include "support/cell_image_writer.h"

#include "platform/png_file.h"

namespace testsupport {

uint32_t CellColour(int column, int row, int tint) {
    // Steps of 9 keep up to 28 columns and rows apart within a byte.
    return platform::RgbColour(column * 9, row * 9, tint);
}

platform::PixelBuffer CellGridPixels(int width, int height, int cellWidth, int cellHeight, int tint) {
    platform::PixelBuffer pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.At(x, y) = CellColour(x / cellWidth, y / cellHeight, tint);
    return pixels;
}

bool WriteCellGridPng(const std::string& path, int width, int height, int cellWidth, int cellHeight, int tint) {
    return platform::SavePng(path, CellGridPixels(width, height, cellWidth, cellHeight, tint));
}

}  // namespace testsupport
