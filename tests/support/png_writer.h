// Writes PNG files chunk by chunk from the format's layout: any colour type and bit depth,
// plain or interlaced, with whatever other chunks a test puts before the image data (the text
// chunks and colour profiles that editors add, in any number), the image data split into chunks
// of a given size, and data past the rows in the compressed stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixel_buffer.h"

namespace testsupport {

struct PngChunk {
    std::string type;  // four letters
    std::vector<uint8_t> data;
};

// A PNG image as a test spells it out. The rows are stored without filtering.
struct PngImage {
    int width = 1;
    int height = 1;
    int colourType = 6;  // 0 grey, 2 RGB, 3 palette indexes, 4 grey and alpha, 6 RGBA
    int bitDepth = 8;    // 1, 2, 4, 8 or 16, as the colour type allows
    bool interlaced = false;
    // The samples of every pixel, row by row: 1, 3, 1, 2 or 4 of them by colour type, each below
    // 2^bitDepth.
    std::vector<uint16_t> samples;
    // The palette (0xAARRGGBB): PLTE, and tRNS with its alphas when one of them is not 255.
    std::vector<uint32_t> palette;
    // The transparent colour of a grey or RGB image (tRNS): one sample or three; none when empty.
    std::vector<uint16_t> transparent;
    // Chunks between the header and the palette or the image data.
    std::vector<PngChunk> extra;
    // Zero bytes inflated after the rows, in the same compressed stream (as stored blocks).
    size_t bytesPastRows = 0;
    // The compressed stream split into IDAT chunks of at most this many bytes (0: one chunk).
    size_t dataChunkBytes = 0;
};

// The file's bytes.
std::vector<uint8_t> PngImageFile(const PngImage& image);

// A PNG of the pixels (0xAARRGGBB, straight alpha; 8-bit RGBA, not interlaced) with `extra`
// chunks between the header and the image data.
std::vector<uint8_t> PngFile(const platform::PixelBuffer& pixels, const std::vector<PngChunk>& extra = {});

// A text chunk holding `letters` letters: "tEXt" as they are, "zTXt" and "iTXt" compressed.
PngChunk PngTextChunk(const std::string& type, size_t letters);

// A colour profile chunk (iCCP) whose compressed profile is `bytes` long once inflated: a valid
// header for an RGB display profile, then zeros (at least the 128 bytes of the header).
PngChunk PngProfileChunk(size_t bytes);

// A gamma chunk (gAMA): the gamma of the samples times 100000.
PngChunk PngGammaChunk(uint32_t gamma);

}  // namespace testsupport
