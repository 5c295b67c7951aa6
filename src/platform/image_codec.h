// Inside the platform layer and its tests: what decoding a picture (DecodeImage of graphics.h)
// asked of the image libraries, so that a test can tell that a crafted file was turned away
// before the work it asks for, or that the parts of a file nothing uses were never read.
#pragma once

#include <cstddef>

namespace platform {

// Bytes of a PNG file's image data given to libpng at a time: decoding stops within this many
// bytes past the ones the image's rows take.
constexpr size_t kPngImageDataPiece = 8192;

struct ImageDecodeWork {
    int jpegScansRead = 0;    // scans the JPEG library read (the first comes with the header)
    size_t pngBytesRead = 0;  // bytes of a PNG file the PNG library was given
};

// What the last DecodeImage on this thread asked of the libraries.
ImageDecodeWork LastImageDecodeWork();

// Whether DecodeImage, having read the header of a JPEG file, would go on to decode it: its size
// within the cap, its scans and its memory within the limits of jpeg_scans.h. Reads the header
// only (LastImageDecodeWork tells the scans read), so that a test can ask it of the largest
// pictures without decoding them.
bool JpegHeaderWithinLimits(const void* data, size_t size);

}  // namespace platform
