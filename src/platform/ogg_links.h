// A look at an Ogg file's pages before libvorbis reads any of it. libvorbisfile reads the
// headers of every link of a chained file when it opens it; libvorbis copies a comment header
// whole, every comment in its own allocation, and builds tables from a setup header that grow with
// what it declares (vorbis_setup.h): a file of a few kilobytes can ask for gigabytes and seconds
// that way. The scan finds where each link begins and what its comment and setup headers declare,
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
// What all links' setup headers ask libvorbis to build together, in the cells of
// kMaxVorbisSetupCells: libvorbis builds a link's tables as it begins to decode it, so a chained
// sound decoded whole builds those of every link, some 26 ms for a link at that limit. 2^25 admits
// 318 links of libvorbisenc's largest setup header, 455 of its largest stereo one and 1,024 of any
// mono one.
constexpr uint64_t kMaxOggSetupCells = uint64_t{1} << 25;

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
