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
// One block of coefficients: 64 16-bit values.
constexpr int64_t kCoefficientBytesPerBlock = 64 * 2;
// Components a frame may have (grey, YCbCr or RGB, CMYK or YCCK), and the largest sampling factor
// of one.
constexpr int kMaxFrameComponents = 4;
constexpr int kMaxSampling = 4;
// A component is held in whole MCUs, of at most 8 x kMaxSampling pixels a side.
constexpr int64_t kMaxMcuSide = 8 * kMaxSampling;
// The blocks of 8 x 8 samples one component of an allowed picture may hold: a full-size one, its
// sides rounded up to whole MCUs, so at most (W + 32) (H + 32) / 64 blocks for W x H pixels, where
// W H is at most kMaxImagePixels and W + H at most 16384 + 4096. 1,058,832 blocks (the largest
// real count is 1,058,112, for 4193 x 16004 pixels in MCUs of 32 x 32).
constexpr int64_t kMaxComponentBlocks =
    (gfx::kMaxImagePixels + kMaxMcuSide * (gfx::kMaxImageSide + gfx::kMaxImagePixels / gfx::kMaxImageSide) +
     kMaxMcuSide * kMaxMcuSide) /
    64;
// Passes over one full-size component the scans of a file may make, summed over the scans:
// libjpeg's default progression walks each block of each component 6 times at most, so 24 passes
// for a CMYK picture, 14 for YCbCr 4:4:4 and 8 for 4:2:0.
constexpr int64_t kMaxComponentPasses = 24;
// Blocks the scans may walk, summed over the scans: what the default progression of the largest
// picture of 4 components walks, 25.4 million blocks.
constexpr int64_t kMaxScanBlocks = kMaxComponentPasses * kMaxComponentBlocks;
// What a picture decoded through whole-picture coefficients may hold at once, coefficients and
// pixels together: what the largest picture of 4 full-size components takes, 773 MiB (a
// progressive picture of the largest size takes 384 MiB in grey, 448 MiB at 4:2:0, 640 MiB at
// 4:4:4 and 768 MiB in CMYK). Only frames of more components go beyond.
constexpr int64_t kMaxBufferedBytes =
    kMaxFrameComponents * kMaxComponentBlocks * kCoefficientBytesPerBlock + gfx::kMaxImagePixels * 4;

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
