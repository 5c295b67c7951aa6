// Writes BMP files byte by byte from the format's layout, for the image decoder's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct BmpOptions {
    int bitsPerPixel = 24;             // 1, 4, 8 (with `palette`), 16, 24 or 32
    bool topDown = false;              // a negative height: rows stored from the top
    bool bitFields = false;            // 16 or 32 bits with explicit masks (compression 3)
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha masks when bitFields (alpha: a V4 header)
    bool coreHeader = false;           // the 12-byte header of the oldest form (3-byte palette entries)
    std::vector<uint32_t> palette;     // 0x00RRGGBB entries for 1, 4 and 8 bits
};

// A BMP file of width x height. `values` holds, row by row from the top, either palette indexes
// (1, 4, 8 bits), raw pixel words (16 bits, and 32 bits with bitFields), or 0xAARRGGBB colours
// (24 bits, 32 bits without bitFields: the top byte is written as the fourth byte).
std::string MakeBmp(int width, int height, const std::vector<uint32_t>& values, const BmpOptions& options = {});

}  // namespace testsupport
