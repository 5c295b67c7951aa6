// Inside the platform layer only: the samples an MP4 or QuickTime file's sample tables declare,
// read before FFmpeg opens it. FFmpeg builds an index entry of 24 bytes for every sample the
// tables declare when it opens such a file, and a table of a few bytes may declare a sample
// count of billions (every sample of one size, each of one tick): a file of a kilobyte could
// then ask for gigabytes and seconds before its first frame.
#pragma once

#include <cstdint>

#include "platform/movie.h"

namespace platform::movie_detail {

// The samples the tracks of a movie may declare together: 2^23 index entries take 192 MiB, and
// a two-hour movie at 60 frames a second with its sound declares under a million.
constexpr uint64_t kMaxMovieSamples = uint64_t{1} << 23;

// True unless the source is an MP4 or QuickTime file whose tracks declare more index entries
// than kMaxMovieSamples, or more samples than the file has bytes (each sample of a real file
// takes at least one), or whose header boxes are too large to read. Sound stored as plain
// samples is counted as FFmpeg indexes it: by the chunk, in packets of at least 1024 samples.
// Leaves the source's position anywhere.
bool DeclaredSamplesFit(MovieSource& source);

}  // namespace platform::movie_detail
