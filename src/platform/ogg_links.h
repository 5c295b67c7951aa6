// A look at an Ogg file's pages before libvorbis reads any of it. libvorbisfile reads the
// headers of every link of a chained file when it opens it, and libvorbis copies a comment header
// whole, every comment in its own allocation: a file of a few megabytes can ask for gigabytes and
// seconds that way. The scan finds where each link begins and what its comment header declares,
// and refuses a file beyond limits that real files stay far below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::audio_detail {

// Streams begun in one file (each link of a chain begins one, or a few side by side): real files
// hold one, or a few dozen links when they were captured from a radio stream.
constexpr int kMaxOggStreams = 1024;
// The bytes of all links' comment headers together (from the first page of each link to the end
// of its comment header): tags take a few kilobytes, and a cover picture kept among them
// (METADATA_BLOCK_PICTURE) a few megabytes.
constexpr size_t kMaxOggCommentBytes = size_t{16} << 20;
// The comments that all links' comment headers declare together: real files carry a few dozen.
constexpr uint32_t kMaxOggComments = 65536;

// One link of a chained Ogg file: the bytes from its first page up to the next link's.
struct OggLink {
    size_t begin = 0;
    size_t end = 0;
};

// The checksum of the Ogg page of `size` bytes at `page`, as its header should hold it (the
// checksum field itself taken as zero).
uint32_t OggPageChecksum(const uint8_t* page, size_t size);

// The links of the Ogg file in the `size` bytes at `bytes`, in file order. Nothing when no page
// begins a stream, or when the file is beyond the limits above.
std::optional<std::vector<OggLink>> ScanOggLinks(const uint8_t* bytes, size_t size);

}  // namespace platform::audio_detail
