#include "platform/png_image_data.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/graphics_internal.h"
#include "platform/png_chunks.h"

namespace platform {
namespace {

// A chunk's length, type and CRC around its data.
constexpr size_t kChunkFrame = 12;
// The header chunk's data: width, height, bit depth, colour type, compression, filter, interlace.
constexpr uint32_t kHeaderLength = 13;

// The seven passes of an interlaced image: first column and row, and the steps between them.
struct Pass {
    uint32_t x, y, dx, dy;
};
constexpr Pass kPasses[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

bool IsType(const uint8_t* chunk, const char* type) {
    return std::memcmp(chunk + 4, type, 4) == 0;
}

// The channels of a colour type at a bit depth it allows; 0 for any other pair.
int Channels(int colourType, int bitDepth) {
    const bool eightOrSixteen = bitDepth == 8 || bitDepth == 16;
    switch (colourType) {
        case 0:
            return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || eightOrSixteen ? 1 : 0;
        case 2:
            return eightOrSixteen ? 3 : 0;
        case 3:
            return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 ? 1 : 0;
        case 4:
            return eightOrSixteen ? 2 : 0;
        case 6:
            return eightOrSixteen ? 4 : 0;
        default:
            return 0;
    }
}

// Where a whole chunk starts and how long its data is.
struct ChunkAt {
    size_t at = 0;
    size_t length = 0;
};

// The whole chunk at `at`, when one starts there.
bool WholeChunk(const uint8_t* file, size_t size, size_t at, ChunkAt& chunk) {
    if (at > size || size - at < kChunkFrame) return false;
    const size_t length = ReadU32(file + at);
    if (length > size - at - kChunkFrame) return false;
    chunk = {at, length};
    return true;
}

// The zlib stream of stored blocks that holds the rows: its header, the blocks with theirs, and
// the checksum.
constexpr size_t kZlibHeader = 2;
constexpr size_t kZlibChecksum = 4;
constexpr size_t kStoredBlockHeader = 5;
constexpr size_t kStoredBlockBytes = 65535;
// A chunk's data is at most 2^31 - 1 bytes.
constexpr uint64_t kMaxChunkData = 0x7FFFFFFF;

uint64_t StoredStreamBytes(uint64_t rows) {
    const uint64_t blocks = (rows + kStoredBlockBytes - 1) / kStoredBlockBytes;
    return kZlibHeader + rows + blocks * kStoredBlockHeader + kZlibChecksum;
}

// What StorePngRows needs to know of a file: its rows' bytes, where its first IDAT chunk starts
// and the bytes all its whole IDAT chunks take.
struct Layout {
    uint64_t rowBytes = 0;
    size_t firstData = 0;
    size_t dataChunkBytes = 0;
};

bool ReadLayout(const uint8_t* file, size_t size, Layout& layout) {
    const size_t first = sizeof kPngSignature;
    ChunkAt header;
    if (size < first || std::memcmp(file, kPngSignature, first) != 0 || !WholeChunk(file, size, first, header) ||
        !IsType(file + first, "IHDR") || header.length != kHeaderLength)
        return false;
    const uint8_t* h = file + first + 8;
    layout.rowBytes = PngImageDataBytes(ReadU32(h), ReadU32(h + 4), h[8], h[9], h[12] == 1);
    if (layout.rowBytes == 0 || StoredStreamBytes(layout.rowBytes) > kMaxChunkData) return false;
    ChunkAt chunk;
    for (size_t at = first; WholeChunk(file, size, at, chunk); at += chunk.length + kChunkFrame) {
        if (!IsType(file + at, "IDAT")) continue;
        if (layout.dataChunkBytes == 0) layout.firstData = at;
        layout.dataChunkBytes += chunk.length + kChunkFrame;
    }
    return layout.dataChunkBytes > 0;
}

// Inflates the rows from the IDAT chunks from `from` on into the stored blocks at `out`; false
// when the data ends or is damaged before they do.
bool InflateRowsStored(const uint8_t* file, size_t size, size_t from, uint64_t rows, uint8_t* out,
                       uint64_t& inflated, uint32_t& checksum) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    uint64_t left = rows;  // rows not yet given a block
    bool done = false;
    ChunkAt chunk;
    for (size_t at = from; !done && WholeChunk(file, size, at, chunk); at += chunk.length + kChunkFrame) {
        if (!IsType(file + at, "IDAT")) continue;
        z.next_in = const_cast<uint8_t*>(file + at + 8);
        z.avail_in = static_cast<uInt>(chunk.length);
        while (!done) {
            if (z.avail_out == 0) {
                const auto n = static_cast<uInt>(std::min<uint64_t>(left, kStoredBlockBytes));
                left -= n;
                out[0] = left == 0 ? 1 : 0;  // the last block says so; stored, no compression
                out[1] = static_cast<uint8_t>(n);
                out[2] = static_cast<uint8_t>(n >> 8);
                out[3] = static_cast<uint8_t>(~n);
                out[4] = static_cast<uint8_t>(~n >> 8);
                z.next_out = out + kStoredBlockHeader;
                z.avail_out = n;
                out += kStoredBlockHeader + n;
            }
            const uInt room = z.avail_out;
            const int result = inflate(&z, Z_NO_FLUSH);
            inflated += room - z.avail_out;
            done = left == 0 && z.avail_out == 0;
            if (done) break;
            if (result == Z_BUF_ERROR || (result == Z_OK && z.avail_in == 0)) break;  // more input wanted
            if (result != Z_OK) {
                inflateEnd(&z);
                return false;  // the stream ends before the rows, or is damaged
            }
        }
    }
    checksum = static_cast<uint32_t>(z.adler);  // of everything inflated: the rows
    inflateEnd(&z);
    return done;
}

}  // namespace

uint64_t PngImageDataBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced) {
    const int channels = Channels(colourType, bitDepth);
    if (channels == 0 || width == 0 || height == 0 || uint64_t{width} * height > gfx::kMaxImagePixels) return 0;
    const uint64_t bitsPerPixel = static_cast<uint64_t>(channels) * bitDepth;
    // The rows of one pass (or of the image): none when the pass holds no pixel.
    auto rows = [&](uint64_t across, uint64_t down) {
        return across == 0 || down == 0 ? 0 : down * (1 + (across * bitsPerPixel + 7) / 8);
    };
    if (!interlaced) return rows(width, height);
    uint64_t bytes = 0;
    for (const Pass& p : kPasses) {
        const uint64_t across = width > p.x ? (width - p.x + p.dx - 1) / p.dx : 0;
        const uint64_t down = height > p.y ? (height - p.y + p.dy - 1) / p.dy : 0;
        bytes += rows(across, down);
    }
    return bytes;
}

size_t StoredPngRowsSize(const uint8_t* file, size_t size) {
    Layout layout;
    if (!ReadLayout(file, size, layout)) return 0;
    return size - layout.dataChunkBytes + kChunkFrame + static_cast<size_t>(StoredStreamBytes(layout.rowBytes));
}

bool StorePngRows(const uint8_t* file, size_t size, uint8_t* out, uint64_t& inflated) {
    Layout layout;
    if (!ReadLayout(file, size, layout)) return false;
    // Everything before the first IDAT chunk is as it was.
    std::memcpy(out, file, layout.firstData);
    uint8_t* chunk = out + layout.firstData;
    const auto streamBytes = static_cast<uint32_t>(StoredStreamBytes(layout.rowBytes));
    PutU32(chunk, streamBytes);
    std::memcpy(chunk + 4, "IDAT", 4);
    uint8_t* stream = chunk + 8;
    stream[0] = 0x78;  // deflate with a 32 KiB window
    stream[1] = 0x01;  // no dictionary, and the header's check bits
    uint32_t checksum = 0;
    if (!InflateRowsStored(file, size, layout.firstData, layout.rowBytes, stream + kZlibHeader, inflated, checksum))
        return false;
    PutU32(stream + streamBytes - kZlibChecksum, checksum);
    PutU32(stream + streamBytes, static_cast<uint32_t>(crc32(0, chunk + 4, 4 + streamBytes)));
    // The chunks after it, without the other IDAT chunks; what is no whole chunk stays as it was.
    size_t write = layout.firstData + kChunkFrame + streamBytes;
    size_t read = layout.firstData;
    ChunkAt next;
    while (WholeChunk(file, size, read, next)) {
        const size_t whole = next.length + kChunkFrame;
        if (!IsType(file + read, "IDAT")) {
            std::memcpy(out + write, file + read, whole);
            write += whole;
        }
        read += whole;
    }
    std::memcpy(out + write, file + read, size - read);
    return true;
}

}  // namespace platform
