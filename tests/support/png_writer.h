// Writes PNG files chunk by chunk from the format's layout (8-bit RGBA, no filtering), with
// whatever other chunks a test puts before the image data: the text chunks and colour profiles
// that editors add, in any number.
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

// A PNG of the pixels (0xAARRGGBB, straight alpha) with `extra` chunks between the header and
// the image data.
std::vector<uint8_t> PngFile(const platform::PixelBuffer& pixels, const std::vector<PngChunk>& extra = {});

// A text chunk holding `letters` letters: "tEXt" as they are, "zTXt" and "iTXt" compressed.
PngChunk PngTextChunk(const std::string& type, size_t letters);

// A colour profile chunk (iCCP) whose compressed profile is `bytes` long once inflated: a valid
// header for an RGB display profile, then zeros.
PngChunk PngProfileChunk(size_t bytes);

}  // namespace testsupport
