#include "platform/flac_frames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/little_endian.h"

namespace platform::audio_detail {
namespace {

constexpr size_t kId3HeaderBytes = 10;
constexpr uint8_t kId3FooterFlag = 0x10;
constexpr size_t kStreamInfoBytes = 34;
constexpr uint8_t kLastMetadataBlock = 0x80;
constexpr uint8_t kStreamInfoType = 0;
// An ID3v1 tag some taggers append: 128 bytes starting "TAG".
constexpr size_t kId3v1Bytes = 128;
// An APEv2 tag others append (before any ID3v1 tag): items, then a footer of 32 bytes starting
// "APETAGEX" whose size counts the items and the footer; a header of 32 bytes more comes before
// the items when the footer's flags say so.
constexpr size_t kApeFooterBytes = 32;
constexpr size_t kApeSizeAt = 12;
constexpr size_t kApeFlagsAt = 20;
constexpr uint32_t kApeHasHeader = 0x80000000u;
// Tags looked for behind one another at the end of a file (an APEv2 tag before an ID3v1 tag).
constexpr int kMaxTrailers = 4;
// Room for other trailing bytes between the last frame and the end of the file.
constexpr size_t kTailAllowance = 64 * 1024;
// The largest block a frame may hold, when the stream information gives none.
constexpr uint32_t kMaxBlockFrames = 65535;
// Frame header and footer bytes at most, beside the subframes.
constexpr size_t kFrameOverheadBytes = 18;

struct StreamInfo {
    uint32_t maxBlock = 0;
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t bits = 0;
    size_t audioStart = 0;  // the first byte after the metadata blocks
};

uint32_t BigEndian(const uint8_t* p, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 8) | p[i];
    return v;
}

std::optional<StreamInfo> ReadStreamInfo(const uint8_t* bytes, size_t size) {
    size_t pos = 0;
    if (size >= kId3HeaderBytes && std::memcmp(bytes, "ID3", 3) == 0) {
        // A tag size of 28 bits, seven to each byte.
        const size_t tag = (size_t{bytes[6]} & 0x7F) << 21 | (size_t{bytes[7]} & 0x7F) << 14 |
                           (size_t{bytes[8]} & 0x7F) << 7 | (size_t{bytes[9]} & 0x7F);
        pos = kId3HeaderBytes + tag + ((bytes[5] & kId3FooterFlag) != 0 ? kId3HeaderBytes : 0);
    }
    if (pos > size || size - pos < 8 + kStreamInfoBytes || std::memcmp(bytes + pos, "fLaC", 4) != 0) return std::nullopt;
    pos += 4;
    if ((bytes[pos] & 0x7F) != kStreamInfoType || BigEndian(bytes + pos + 1, 3) < kStreamInfoBytes) return std::nullopt;
    const uint8_t* info = bytes + pos + 4;
    StreamInfo s;
    s.maxBlock = BigEndian(info + 2, 2);
    s.rate = BigEndian(info + 10, 3) >> 4;
    s.channels = ((info[12] >> 1) & 0x7) + 1;
    s.bits = static_cast<uint32_t>(((info[12] & 0x1) << 4) | (info[13] >> 4)) + 1;
    while (true) {
        if (size - pos < 4) return std::nullopt;
        const bool last = (bytes[pos] & kLastMetadataBlock) != 0;
        const size_t length = BigEndian(bytes + pos + 1, 3);
        if (size - pos - 4 < length) return std::nullopt;
        pos += 4 + length;
        if (last) break;
    }
    s.audioStart = pos;
    return s;
}

// The start of an ID3v1 or APEv2 tag that ends at `end`, if one does (after the audio start).
std::optional<size_t> TagEndingAt(const uint8_t* bytes, size_t end, size_t audioStart) {
    // (The "TAG" of an APEv2 tag's "APETAGEX" is no ID3v1 tag.)
    if (end - audioStart > kId3v1Bytes + 3 && std::memcmp(bytes + end - kId3v1Bytes, "TAG", 3) == 0 &&
        std::memcmp(bytes + end - kId3v1Bytes - 3, "APE", 3) != 0)
        return end - kId3v1Bytes;
    if (end - audioStart > kApeFooterBytes && std::memcmp(bytes + end - kApeFooterBytes, "APETAGEX", 8) == 0) {
        const uint8_t* footer = bytes + end - kApeFooterBytes;
        const uint64_t tag = uint64_t{LittleEndian32(footer + kApeSizeAt)} +
                             ((LittleEndian32(footer + kApeFlagsAt) & kApeHasHeader) != 0 ? kApeFooterBytes : 0);
        if (tag >= kApeFooterBytes && tag < end - audioStart) return end - static_cast<size_t>(tag);
    }
    return std::nullopt;
}

// Where the audio may end before the tags at the end of the file (the end of the file itself
// first): the start of each ID3v1 or APEv2 tag found there, working back from the end past zero
// padding (down to `lowest` at most). A tag may end in zero bytes of its own, so one is looked
// for ending anywhere within a tag's length of the start of the zeros. A frame's checksum stays
// zero over zero bytes after it, so the padding needs no end of its own.
std::vector<size_t> TrailerStarts(const uint8_t* bytes, size_t size, size_t audioStart, size_t lowest) {
    std::vector<size_t> starts = {size};
    size_t tail = size;
    for (int i = 0; i < kMaxTrailers; ++i) {
        size_t zeros = tail;
        while (zeros > lowest && bytes[zeros - 1] == 0) --zeros;
        std::optional<size_t> start;
        for (size_t end = zeros; end <= std::min(tail, zeros + kId3v1Bytes) && !start; ++end)
            start = TagEndingAt(bytes, end, audioStart);
        if (!start) break;
        tail = *start;
        starts.push_back(tail);
    }
    return starts;
}

// CRC-8 (polynomial 0x07) of frame headers and CRC-16 (polynomial 0x8005) of whole frames, both
// most significant bit first from zero: a frame followed by its own checksum sums to zero.
struct CrcTables {
    std::array<uint8_t, 256> crc8{};
    std::array<uint16_t, 256> crc16{};
    CrcTables() {
        for (int i = 0; i < 256; ++i) {
            uint8_t c8 = static_cast<uint8_t>(i);
            for (int bit = 0; bit < 8; ++bit) c8 = static_cast<uint8_t>((c8 & 0x80) ? (c8 << 1) ^ 0x07 : c8 << 1);
            crc8[static_cast<size_t>(i)] = c8;
            uint16_t c16 = static_cast<uint16_t>(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                c16 = static_cast<uint16_t>((c16 & 0x8000) ? (c16 << 1) ^ 0x8005 : c16 << 1);
            crc16[static_cast<size_t>(i)] = c16;
        }
    }
};

const CrcTables& Crc() {
    static const CrcTables tables;
    return tables;
}

struct FrameHeader {
    uint64_t firstFrame = 0;
    uint32_t blockFrames = 0;
};

// The frame header at `p` if it is one of this stream's: the fixed fields agree with the stream
// information and the header's checksum holds.
std::optional<FrameHeader> ReadFrameHeader(const uint8_t* p, const uint8_t* end, const StreamInfo& info) {
    if (end - p < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return std::nullopt;
    const bool numbersSamples = (p[1] & 0x1) != 0;
    const int blockCode = p[2] >> 4;
    const int rateCode = p[2] & 0xF;
    const int channelCode = p[3] >> 4;
    const int bitsCode = (p[3] >> 1) & 0x7;
    if (blockCode == 0 || rateCode == 0xF || channelCode > 10 || bitsCode == 3 || (p[3] & 0x1) != 0) return std::nullopt;
    if ((channelCode < 8 ? channelCode + 1 : 2) != static_cast<int>(info.channels)) return std::nullopt;
    static constexpr std::array<uint32_t, 8> kBits = {0, 8, 12, 0, 16, 20, 24, 32};
    if (bitsCode != 0 && kBits[static_cast<size_t>(bitsCode)] != info.bits) return std::nullopt;
    static constexpr std::array<uint32_t, 12> kRates = {0,     88200, 176400, 192000, 8000,  16000,
                                                        22050, 24000, 32000,  44100,  48000, 96000};
    if (rateCode >= 1 && rateCode <= 11 && kRates[static_cast<size_t>(rateCode)] != info.rate) return std::nullopt;

    // The frame or sample number, coded as UTF-8 codes characters (up to 7 bytes for 36 bits).
    const uint8_t* q = p + 4;
    int extra = 0;
    while (extra < 7 && (q[0] & (0x80 >> extra)) != 0) ++extra;
    if (extra == 1 || extra > (numbersSamples ? 6 : 5) + 1) return std::nullopt;
    const int more = extra == 0 ? 0 : extra - 1;
    if (end - q < 1 + more + 2 + 2 + 1) return std::nullopt;
    uint64_t number = q[0] & (0x7F >> extra);
    for (int i = 1; i <= more; ++i) {
        if ((q[i] & 0xC0) != 0x80) return std::nullopt;
        number = (number << 6) | (q[i] & 0x3F);
    }
    q += 1 + more;

    uint32_t block = 0;
    if (blockCode == 1) {
        block = 192;
    } else if (blockCode <= 5) {
        block = 576u << (blockCode - 2);
    } else if (blockCode == 6) {
        block = uint32_t{*q++} + 1;
    } else if (blockCode == 7) {
        block = BigEndian(q, 2) + 1;
        q += 2;
    } else {
        block = 256u << (blockCode - 8);
    }
    uint32_t rate = 0;
    if (rateCode == 12) {
        rate = uint32_t{*q++} * 1000;
    } else if (rateCode == 13) {
        rate = BigEndian(q, 2);
        q += 2;
    } else if (rateCode == 14) {
        rate = BigEndian(q, 2) * 10;
        q += 2;
    }
    if (rateCode >= 12 && rate != info.rate) return std::nullopt;

    uint8_t crc = 0;
    for (const uint8_t* b = p; b < q; ++b) crc = Crc().crc8[crc ^ *b];
    if (crc != *q) return std::nullopt;
    // A stream of fixed blocks numbers its frames; every block but the last has the stream's size.
    const uint64_t first = numbersSamples ? number : number * (info.maxBlock != 0 ? info.maxBlock : block);
    return FrameHeader{first, block};
}

}  // namespace

std::optional<int64_t> FlacFramesFromLastBlock(const uint8_t* bytes, size_t size) {
    const std::optional<StreamInfo> info = ReadStreamInfo(bytes, size);
    if (!info || size - info->audioStart < 2) return std::nullopt;
    // The last two frames, each at most every sample uncompressed (a side channel has one bit more).
    const uint64_t block = info->maxBlock != 0 ? info->maxBlock : kMaxBlockFrames;
    const uint64_t largestFrame = block * info->channels * (info->bits + 1) / 8 + info->channels + kFrameOverheadBytes;
    const size_t window = static_cast<size_t>(2 * largestFrame) + kTailAllowance;
    const size_t lowest = std::max(info->audioStart, size > window ? size - window : 0);

    // Where a whole frame may end: at a later frame header, at the end of the file, or before the
    // tags there. A frame ends where the checksum of its bytes so far sums to zero.
    std::vector<size_t> ends = TrailerStarts(bytes, size, info->audioStart, lowest);
    int tried = 0;
    for (size_t p = size - 2;; --p) {
        if (bytes[p] == 0xFF) {
            if (const std::optional<FrameHeader> header = ReadFrameHeader(bytes + p, bytes + size, *info)) {
                if (++tried > kMaxFlacTailHeaders) return std::nullopt;
                std::sort(ends.begin(), ends.end());
                uint16_t crc = 0;
                size_t next = 0;
                for (size_t at = p; at < size && next < ends.size(); ++at) {
                    crc = static_cast<uint16_t>((crc << 8) ^ Crc().crc16[(crc >> 8) ^ bytes[at]]);
                    while (next < ends.size() && ends[next] <= at) ++next;
                    if (next < ends.size() && ends[next] == at + 1 && crc == 0)
                        return static_cast<int64_t>(header->firstFrame + header->blockFrames);
                }
                ends.push_back(p);
            }
        }
        if (p == lowest) break;
    }
    return std::nullopt;
}

}  // namespace platform::audio_detail
