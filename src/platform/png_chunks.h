// Inside the platform layer only: a PNG file as the decoders are given it, without the chunks
// that cost work and give nothing here. The text chunks: a decoder inflates every compressed one
// in full before the first row (libpng) or with each frame (FFmpeg), and any number of them may
// come. And every colour profile after the first: each of those is inflated too, and a file may
// have only one. Whole chunks are left out, so the CRCs of the others still hold; what does not
// parse as a chunk is passed on as it is, for the decoder to refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// The PNG signature that starts every file.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// A chunk's length and type, before its data.
constexpr size_t kPngChunkHeader = 8;

class PngChunkFilter {
public:
    // Reads the file of `size` bytes at `data`, which must outlive the filter.
    PngChunkFilter(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Copies up to `count` bytes of the filtered file to `out`; 0 at its end.
    size_t Read(uint8_t* out, size_t count);
    // The rest of the signature or of the chunk that the next byte is in (or the rest of the
    // file, where that is no whole chunk), in place in the file's bytes, which are then passed
    // over; empty at the end.
    std::span<const uint8_t> NextPiece();
    // The bytes Read has given so far.
    size_t BytesRead() const { return read_; }

private:
    void NextChunk();

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;       // where the next byte comes from
    size_t passing_ = 0;  // bytes from at_ on that pass before the next chunk
    size_t read_ = 0;
    bool sawProfile_ = false;
};

}  // namespace platform
