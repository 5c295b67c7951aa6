#include "platform/jpeg_scans.h"

#include <algorithm>
#include <cstring>

namespace platform::jpeg {
namespace {

constexpr uint8_t kMarkerByte = 0xFF;
constexpr uint8_t kStartOfScan = 0xDA;
// Components one scan may name.
constexpr size_t kMaxComponentsInScan = 4;

uint32_t Read16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

// Frame header markers: SOF0..SOF15 but for DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameMarker(uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}
// The progressive ones (SOF2, SOF6, SOF10, SOF14) keep the whole picture's coefficients.
bool IsProgressive(uint8_t code) {
    return (code & 0x03) == 0x02;
}

struct Frame {
    int64_t pixels = 0;
    int64_t coefficientBytes = 0;
    int64_t largestComponentBlocks = 0;
    bool progressive = false;
};

// Reads the frame header whose marker is at `at`; false when it is no frame a decoder here
// would accept (then no decoder works through its scans).
bool ReadFrame(const uint8_t* data, size_t size, size_t at, Frame& frame) {
    const size_t header = at + 2;  // length, precision, height, width, component count
    if (size - header < 8) return false;
    const uint8_t* p = data + header;
    const int height = static_cast<int>(Read16(p + 3)), width = static_cast<int>(Read16(p + 5));
    const int count = p[7];
    if (!gfx::IsAllowedSize(width, height) || count < 1 || count > kMaxFrameComponents ||
        size - header - 8 < static_cast<size_t>(count) * 3)
        return false;
    int maxAcross = 1, maxDown = 1;
    for (int c = 0; c < count; ++c) {
        const int across = p[8 + 3 * c + 1] >> 4, down = p[8 + 3 * c + 1] & 0x0F;
        if (across < 1 || across > kMaxSampling || down < 1 || down > kMaxSampling) return false;
        maxAcross = std::max(maxAcross, across);
        maxDown = std::max(maxDown, down);
    }
    // Every component is held in whole MCUs of maxAcross x maxDown blocks' worth of pixels.
    const int64_t mcusAcross = (width + 8 * maxAcross - 1) / (8 * maxAcross);
    const int64_t mcusDown = (height + 8 * maxDown - 1) / (8 * maxDown);
    frame = {};
    frame.pixels = int64_t{width} * height;
    frame.progressive = IsProgressive(data[at + 1]);
    for (int c = 0; c < count; ++c) {
        const int across = p[8 + 3 * c + 1] >> 4, down = p[8 + 3 * c + 1] & 0x0F;
        const int64_t blocks = mcusAcross * across * mcusDown * down;
        frame.coefficientBytes += blocks * kCoefficientBytesPerBlock;
        frame.largestComponentBlocks = std::max(frame.largestComponentBlocks, blocks);
    }
    return true;
}

}  // namespace

ScanWork MeasureScans(const uint8_t* data, size_t size, const std::vector<ComponentBlocks>& components,
                      int64_t otherBlocks) {
    ScanWork work;
    if (!data || size < 2) return work;
    const uint8_t* end = data + size;
    for (const uint8_t* p = data; (p = static_cast<const uint8_t*>(std::memchr(p, kMarkerByte, end - p - 1))); ++p) {
        if (p[1] != kStartOfScan) continue;
        ++work.scans;
        // The header: length (2 bytes), component count, then an id and a table byte for each.
        const size_t left = static_cast<size_t>(end - p) - 2;
        if (left < 3) continue;
        const size_t named = std::min<size_t>({p[4], kMaxComponentsInScan, (left - 3) / 2});
        for (size_t i = 0; i < named; ++i) {
            const int id = p[5 + 2 * i];
            int64_t blocks = 0;
            bool listed = false;
            for (const ComponentBlocks& c : components) {
                if (c.id != id) continue;
                listed = true;
                blocks = std::max(blocks, c.blocks);
            }
            work.blocks += listed ? blocks : otherBlocks;
        }
    }
    return work;
}

bool ScansAllowed(const ScanWork& work) {
    return work.scans <= kMaxScans && work.blocks <= kMaxScanBlocks;
}

bool BufferedScansFit(int64_t coefficientBytes, int64_t pixels) {
    return coefficientBytes >= 0 && pixels >= 0 && coefficientBytes <= kMaxBufferedBytes &&
           pixels * 4 <= kMaxBufferedBytes - coefficientBytes;
}

std::optional<ScanWork> MeasureFrame(const uint8_t* data, size_t size) {
    if (!data || size < 2) return ScanWork{};
    // With no frame header a decoder accepts, a scan is taken for a pass over the largest frame.
    int64_t largestComponentBlocks = 0;
    bool anyFrame = false;
    for (size_t at = 0; at + 1 < size; ++at) {
        Frame frame;
        if (data[at] != kMarkerByte || !IsFrameMarker(data[at + 1]) || !ReadFrame(data, size, at, frame)) continue;
        anyFrame = true;
        if (frame.progressive && !BufferedScansFit(frame.coefficientBytes, frame.pixels)) return std::nullopt;
        largestComponentBlocks = std::max(largestComponentBlocks, frame.largestComponentBlocks);
    }
    if (!anyFrame) largestComponentBlocks = kMaxComponentBlocks;
    return MeasureScans(data, size, {}, largestComponentBlocks);
}

}  // namespace platform::jpeg
