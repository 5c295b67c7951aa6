// FLAC files written byte by byte, every block holding one level per channel (CONSTANT
// subframes): a few bytes a block whatever the block's length, so a file of millions of frames
// stays a few kilobytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The largest number of frames one FLAC block may hold.
inline constexpr int kFlacMaxBlockFrames = 65535;

// A FLAC file of 16-bit samples at `rate` with `channels` channels (1..8): one block of
// `blockFrames` frames (16..kFlacMaxBlockFrames) for each entry of `blockLevels`, every sample of
// the block at that level. With `lengthKnown` false the stream information gives the length as
// unknown (0), as an encoder writing to a pipe leaves it.
std::string ConstantFlacFile(int channels, int rate, int blockFrames, const std::vector<int16_t>& blockLevels,
                             bool lengthKnown);

// An APEv2 tag (version 2.000) as taggers append it to a file: a header when `withHeader`, the
// items (each a key and a UTF-8 value) and the footer.
std::string ApeV2Tag(const std::vector<std::pair<std::string, std::string>>& items, bool withHeader);

}  // namespace testsupport
