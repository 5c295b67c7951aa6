// Writes JPEG files byte by byte from the format's layout: a picture whose colour is constant over
// each 8 x 8 block, coded with quantisation 1 so that the decoder gives the colours back exactly
// (in YCbCr, within the rounding of the colour conversion). Baseline files hold one interleaved
// scan; progressive ones the scan script libjpeg's encoder writes by default (10 scans in YCbCr,
// 6 in grey, 18 in CMYK and YCCK), with successive approximation, its DC scans one for each
// component where the sampling factors give an MCU of more than 10 blocks. Either may end with
// scans that hold a header and no data, each covering one whole component: the crafted files that
// ask a decoder to walk the picture again for every few bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

// YCCK: CMYK stored as the YCbCr of its inverted C, M and Y, and K (Adobe transform 2).
enum class JpegColour { Grey, YCbCr, Cmyk, Ycck };

// A component's sampling factors.
struct JpegSampling {
    int across = 1;
    int down = 1;
};

struct JpegFixture {
    int width = 16;
    int height = 16;
    JpegColour colour = JpegColour::YCbCr;
    bool halfChroma = false;  // YCbCr only: luma sampled 2 x 2 (4:2:0)
    bool progressive = true;  // false: one baseline scan (SOF0)
    bool withPicture = true;  // false: none of the picture's own scans, only the empty ones
    int emptyScans = 0;       // scans with a header and no data, after the picture's
    // The colour of a pixel (sampled at each block's first pixel): 0xRRGGBB, or for CMYK the
    // four bytes C, M, Y, K as stored (an Adobe file: 255 is no ink).
    std::function<uint32_t(int x, int y)> colourAt = [](int, int) { return 0x808080u; };
    // The sampling factors of each component (1 to 4), in order; empty: 1 x 1 each, but luma
    // 2 x 2 with halfChroma.
    std::vector<JpegSampling> sampling = {};
    // false: the picture's scans are their headers alone, with none of their data: what a decoder
    // measures before it decodes, a few bytes a scan at any size.
    bool scanData = true;
};

// The file's bytes.
std::vector<uint8_t> JpegFile(const JpegFixture& jpeg);

}  // namespace testsupport
