#include "platform/png_image_data.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/graphics_internal.h"
#include "platform/png_chunks.h"

namespace platform {
namespace {

// A chunk's length, type and CRC around its data.
constexpr size_t kChunkFrame = 12;
// The header chunk's data: width, height, bit depth, colour type, compression, filter, interlace.
constexpr uint32_t kHeaderLength = 13;
// Bytes inflated at a time while the rows are measured (the bytes themselves are not kept).
constexpr size_t kInflateScratch = 65536;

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

// Ends the image data inside the chunk at `cut` after `kept` bytes of its data and leaves out
// the IDAT chunks after it; returns the file's new size.
size_t Cut(uint8_t* file, size_t size, ChunkAt cut, size_t kept) {
    uint8_t* chunk = file + cut.at;
    PutU32(chunk, static_cast<uint32_t>(kept));
    PutU32(chunk + 8 + kept, static_cast<uint32_t>(crc32(0, chunk + 4, static_cast<uInt>(4 + kept))));
    size_t write = cut.at + kChunkFrame + kept;
    size_t read = cut.at + kChunkFrame + cut.length;
    ChunkAt next;
    while (WholeChunk(file, size, read, next)) {
        const size_t whole = next.length + kChunkFrame;
        if (!IsType(file + read, "IDAT")) {
            std::memmove(file + write, file + read, whole);
            write += whole;
        }
        read += whole;
    }
    std::memmove(file + write, file + read, size - read);  // what is no whole chunk stays as it was
    return write + (size - read);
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

size_t CutPngImageDataAfterRows(uint8_t* file, size_t size) {
    const size_t first = sizeof kPngSignature;
    ChunkAt header;
    if (size < first || std::memcmp(file, kPngSignature, first) != 0 || !WholeChunk(file, size, first, header) ||
        !IsType(file + first, "IHDR") || header.length != kHeaderLength)
        return size;
    const uint8_t* h = file + first + 8;
    const uint64_t rowBytes = PngImageDataBytes(ReadU32(h), ReadU32(h + 4), h[8], h[9], h[12] == 1);
    if (rowBytes == 0) return size;

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return size;
    std::vector<uint8_t> scratch(kInflateScratch);
    uint64_t inflated = 0;
    bool rowsDone = false;
    ChunkAt cut;         // the chunk in which the rows end
    size_t cutKept = 0;  // the bytes of its data they take
    bool mustCut = false;
    ChunkAt chunk;
    for (size_t at = first; !mustCut && WholeChunk(file, size, at, chunk); at += chunk.length + kChunkFrame) {
        if (!IsType(file + at, "IDAT")) continue;
        z.next_in = file + at + 8;
        z.avail_in = static_cast<uInt>(chunk.length);
        while (z.avail_in > 0) {
            // Up to the end of the rows; past them, one byte shows whether more comes.
            z.next_out = scratch.data();
            z.avail_out = rowsDone ? 1 : static_cast<uInt>(std::min<uint64_t>(scratch.size(), rowBytes - inflated));
            const uInt room = z.avail_out;
            const int result = inflate(&z, Z_NO_FLUSH);
            const uInt given = room - z.avail_out;
            if (rowsDone && (given > 0 || (result != Z_OK && result != Z_STREAM_END))) {
                mustCut = true;  // more data, or damage, past the rows
                break;
            }
            inflated += given;
            if (!rowsDone && inflated == rowBytes) {
                rowsDone = true;
                cut = chunk;
                cutKept = chunk.length - z.avail_in;
            }
            if (result == Z_STREAM_END || (result != Z_OK && result != Z_BUF_ERROR)) {
                inflateEnd(&z);
                return size;  // the data ends with the rows, or before them (the decoder refuses it)
            }
        }
    }
    inflateEnd(&z);
    return mustCut ? Cut(file, size, cut, cutKept) : size;
}

}  // namespace platform
