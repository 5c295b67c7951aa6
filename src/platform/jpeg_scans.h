// Inside the platform layer only: the work a JPEG file asks of a decoder, read from its bytes
// before any decoder sees them. A progressive file (or a sequential one in several scans) is
// decoded into coefficients for the whole picture, and every scan walks all the blocks of the
// components it names, however few bytes it holds: a scan with a header and no data costs a
// dozen bytes and a pass over the picture. The limits below bound both that memory and the
// passes, for still pictures and for the frames of motion-JPEG movies alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graphics_internal.h"

namespace platform::jpeg {

// Scans a file may hold: libjpeg's default progression writes 10 (6 in grey, 18 in CMYK), and
// editors that tune their own scripts a few dozen.
constexpr int kMaxScans = 100;
// Blocks of 8 x 8 samples the scans may walk, summed over the scans: sixteen passes over one
// full-size component of the largest picture. libjpeg's default progression walks each block of
// each component about five times, and a real progressive picture is limited by
// kMaxBufferedBytes to about 38 million pixels; a baseline picture of the largest size walks
// each of its three components once.
constexpr int64_t kMaxScanBlocks = gfx::kMaxImagePixels / 64 * 16;
// What a picture decoded through whole-picture coefficients may hold at once, coefficients and
// pixels together: what the pixels of the largest picture take.
constexpr int64_t kMaxBufferedBytes = gfx::kMaxImagePixels * 4;
// One block of coefficients: 64 16-bit values.
constexpr int64_t kCoefficientBytesPerBlock = 64 * 2;

// A component of the frame header: its id and the blocks it holds (rounded up to whole MCUs).
struct ComponentBlocks {
    int id = 0;
    int64_t blocks = 0;
};

// What the scans of a file ask for: an upper bound for any decoder.
struct ScanWork {
    int scans = 0;
    int64_t blocks = 0;
};

// Measures the scans: every scan marker (the bytes FF DA) anywhere in the data counts, since a
// decoder that looks for markers may find one inside another segment; each component its header
// names adds the blocks `components` give for that id, or `otherBlocks` for an id not listed.
ScanWork MeasureScans(const uint8_t* data, size_t size, const std::vector<ComponentBlocks>& components,
                      int64_t otherBlocks);

// Whether a decoder may go through the scans measured.
bool ScansAllowed(const ScanWork& work);

// Whether a picture decoded through whole-picture coefficients fits, with `pixels` ARGB pixels.
bool BufferedScansFit(int64_t coefficientBytes, int64_t pixels);

// Measures one motion-JPEG frame (a packet of a movie), as a decoder that meets every frame
// header in it would decode it: each scan as a pass over the largest component of the largest
// frame. Nullopt when a progressive frame header asks for more than kMaxBufferedBytes.
std::optional<ScanWork> MeasureFrame(const uint8_t* data, size_t size);

}  // namespace platform::jpeg
