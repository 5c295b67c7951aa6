#include "platform/png_chunks.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// A chunk's length, type and CRC around its data.
constexpr size_t kChunkFrame = 12;

bool IsType(const uint8_t* chunk, const char* type) {
    return std::memcmp(chunk + 4, type, 4) == 0;
}

}  // namespace

size_t PngChunkFilter::Read(uint8_t* out, size_t count) {
    size_t given = 0;
    while (given < count && at_ < size_) {
        if (passing_ == 0) NextChunk();
        const size_t n = std::min(passing_, count - given);
        std::memcpy(out + given, data_ + at_, n);
        given += n;
        at_ += n;
        passing_ -= n;
    }
    read_ += given;
    return given;
}

std::span<const uint8_t> PngChunkFilter::NextPiece() {
    if (at_ < size_ && passing_ == 0) NextChunk();
    const std::span<const uint8_t> piece(data_ + at_, passing_);
    at_ += passing_;
    read_ += passing_;
    passing_ = 0;
    return piece;
}

// At a chunk's start (or the signature's): skips the chunks left out, and sets how much of what
// follows passes.
void PngChunkFilter::NextChunk() {
    if (at_ == 0) {
        passing_ = std::min(sizeof kPngSignature, size_);
        return;
    }
    while (size_ - at_ >= kChunkFrame) {
        const uint8_t* p = data_ + at_;
        const uint64_t length = uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | p[3];
        const uint64_t whole = length + kChunkFrame;
        if (whole > size_ - at_) break;
        const bool text = IsType(p, "tEXt") || IsType(p, "zTXt") || IsType(p, "iTXt");
        const bool extraProfile = IsType(p, "iCCP") && sawProfile_;
        if (!text && !extraProfile) {
            sawProfile_ = sawProfile_ || IsType(p, "iCCP");
            passing_ = static_cast<size_t>(whole);
            return;
        }
        at_ += static_cast<size_t>(whole);
    }
    passing_ = size_ - at_;  // the rest is no whole chunk
}

}  // namespace platform
