// Inside the platform layer only: a PNG file's compressed image data cut where its rows end. A
// decoder that inflates all the image data a file holds works on past the last row for as long
// as the data goes on, and deflate gives up to about a thousand bytes for one: a frame of a few
// hundred kilobytes can ask for hundreds of megabytes of inflating. FFmpeg's PNG decoder does
// that with every frame of a movie, so the movie decoder gives it frames cut here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The bytes the rows of a PNG image take once inflated (a filter byte before each row of each
// pass), from its header's fields; 0 when they are no valid header or the image holds more than
// gfx::kMaxImagePixels pixels (a decoder refuses it before its image data).
uint64_t PngImageDataBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced);

// Cuts the PNG file of `size` bytes held in `file` in place when its image data goes on past the
// bytes its rows take (more data once inflated, or data that does not inflate): the IDAT chunk in
// which the rows end keeps the compressed bytes up to there (with its CRC written anew), the IDAT
// chunks after it are left out, and the other chunks stay. Returns the file's size afterwards;
// the file is left as it is when its image data ends with its rows, when it holds too little data
// for its rows, or when it is no PNG file this reads. The work is one inflating of the rows.
size_t CutPngImageDataAfterRows(uint8_t* file, size_t size);

}  // namespace platform
