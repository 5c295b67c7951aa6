// Counts the bytes zlib's inflate gives, to every caller in the test program: libpng, FFmpeg's
// decoders and our own code alike. The program's own inflate (inflate_counter.cpp) stands in
// front of zlib's and hands every call on to it, so that a test can bound the inflating a step
// asked for by reading the count before and after it.
#pragma once

#include <cstdint>

namespace testsupport {

// Bytes inflate has written since the program started, in all threads.
uint64_t BytesInflated();

}  // namespace testsupport
