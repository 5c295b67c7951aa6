// Inside the platform layer only: a PNG file's image data inflated once, here, and handed on as
// stored deflate blocks. A decoder that inflates all the image data a file holds works on past
// the last row for as long as the data goes on, and deflate gives up to about a thousand bytes
// for one: a frame of a few hundred kilobytes can ask for hundreds of megabytes of inflating.
// FFmpeg's PNG decoder does that with every frame of a movie, so the movie decoder gives it
// frames whose image data is exactly their rows, already inflated: its own inflating of them is
// then a copy, and nothing past the rows reaches it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The bytes the rows of a PNG image take once inflated (a filter byte before each row of each
// pass), from its header's fields; 0 when they are no valid header or the image holds more than
// gfx::kMaxImagePixels pixels (a decoder refuses it before its image data).
uint64_t PngImageDataBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced);

// The size of the file StorePngRows makes of the PNG file of `size` bytes at `file`; 0 when it
// is no PNG file whose header this reads (it is then given to the decoder as it is).
size_t StoredPngRowsSize(const uint8_t* file, size_t size);

// Writes the file to `out` (StoredPngRowsSize bytes) with its image data replaced by one IDAT
// chunk, in the place of the first, holding its rows inflated into stored blocks; the other
// chunks stay as they are, and the image data past the rows is left out unread. Adds the bytes
// inflated to `inflated` (at most the rows). False when the image data ends or is damaged before
// the rows end (the decoder, given the file as it is, then inflates no more than there is).
bool StorePngRows(const uint8_t* file, size_t size, uint8_t* out, uint64_t& inflated);

}  // namespace platform
