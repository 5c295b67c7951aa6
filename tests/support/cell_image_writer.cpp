/*
 * Computes test images pixel by pixel from integer division of the coordinates: the quotient names
 * the cell, and a colour function turns the cell into a colour. The colour functions are separate
 * from the painters, so a test can ask for the colour it expects at a cell. Cell sizes are
 * divisors and must not be zero.
 */
#include "support/cell_image_writer.h"

#include <algorithm>

#include "platform/png_file.h"

namespace testsupport {

uint32_t CellColour(int column, int row, int tint) {
    // Steps of 9 keep up to 28 columns and rows apart within a byte.
    return platform::RgbColour(column * 9, row * 9, tint);
}

// An image 10 wide with cells of 4 has columns 0, 1 and 2, the last only 2 pixels wide.
platform::PixelBuffer CellGridPixels(int width, int height, int cellWidth, int cellHeight, int tint) {
    platform::PixelBuffer pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.At(x, y) = CellColour(x / cellWidth, y / cellHeight, tint);
    return pixels;
}

bool WriteCellGridPng(const std::string& path, int width, int height, int cellWidth, int cellHeight, int tint) {
    return platform::SavePng(path, CellGridPixels(width, height, cellWidth, cellHeight, tint));
}

uint32_t NinePartColour(int column, int row, int pattern) {
    // Hues around the grid; later patterns are paler.
    static const int kHues[9][3] = {{230, 70, 70},  {240, 160, 50}, {220, 220, 60}, {90, 200, 80}, {60, 90, 170},
                                    {70, 200, 200}, {80, 110, 230}, {170, 90, 220}, {230, 90, 170}};
    const int* hue = kHues[(row * 3 + column) % 9];
    // Each pattern adds 40 to every channel, capped at 255. At pattern 5 the lift is 200 and every
    // hue but the second is already white, so the cells can no longer be told apart.
    const int lift = pattern * 40;
    return platform::RgbColour(std::min(255, hue[0] + lift), std::min(255, hue[1] + lift),
                               std::min(255, hue[2] + lift));
}

platform::PixelBuffer NinePartPixels(int cell, int patterns) {
    platform::PixelBuffer pixels(3 * cell, 3 * cell * patterns);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            // With cells of 4 pixels, y = 17 lies in cell row 4, which is row 1 of pattern 1.
            const int row = y / cell % 3, pattern = y / cell / 3, column = x / cell;
            // Cells of 1 or 2 pixels are all rim.
            const bool rim = x % cell == 0 || y % cell == 0 || x % cell == cell - 1 || y % cell == cell - 1;
            const uint32_t colour = NinePartColour(column, row, pattern);
            // The shift halves all channels at once; the mask clears the bit each channel drops
            // into the one below it, and the alpha byte is set again to keep the rim opaque.
            pixels.At(x, y) = rim ? ((colour >> 1) & 0x7F7F7Fu) | 0xFF000000u : colour;
        }
    return pixels;
}

uint32_t PatternColour(int pattern) {
    static const uint32_t kColours[] = {platform::RgbColour(255, 240, 120), platform::RgbColour(255, 170, 60),
                                        platform::RgbColour(255, 110, 110), platform::RgbColour(200, 120, 255)};
    // The colours repeat after four patterns, so pattern 4 looks like pattern 0.
    return kColours[pattern % 4];
}

platform::PixelBuffer PatternStripPixels(int width, int cellHeight, int patterns) {
    platform::PixelBuffer pixels(width, cellHeight * patterns, 0u);
    for (int y = 0; y < pixels.height; ++y) {
        // The triangle narrows from the cell's full width at its top to its middle column.
        const int down = y % cellHeight;
        // For a 16 x 16 cell, half is 8 at the top and 0 in the last row, where the loop still
        // draws the middle column. At the top the right end would be x = 16, which the test
        // against width cuts off.
        const int half = (width / 2) * (cellHeight - down) / cellHeight;
        for (int x = width / 2 - half; x <= width / 2 + half && x < width; ++x)
            pixels.At(x, y) = PatternColour(y / cellHeight);
    }
    return pixels;
}

}  // namespace testsupport
