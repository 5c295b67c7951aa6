// The length of a FLAC stream read from its frame headers, for a file whose stream information
// leaves it unknown: an encoder writing to a pipe cannot go back to fill it in, yet every frame
// header says where its block starts and how long it is, so the last frame gives the length
// without decoding a sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::audio_detail {

// At most this many frame headers near the end are tried, each checked against its frame's
// checksum: real files need one (two when the last frame was cut off); the rest are chance
// patterns in the compressed data.
constexpr int kMaxFlacTailHeaders = 8;

// The frames of the FLAC stream in the `size` bytes at `bytes` (a native FLAC file, perhaps after
// an ID3v2 tag): where its last whole frame ends, as that frame's header numbers it. Looks only at
// the end of the file, within two of the largest frames the stream information allows (and the
// tags that may follow them). Nothing when no whole frame is found there.
std::optional<int64_t> FlacFramesFromLastBlock(const uint8_t* bytes, size_t size);

}  // namespace platform::audio_detail
