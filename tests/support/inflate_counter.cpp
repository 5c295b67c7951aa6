#include "support/inflate_counter.h"

#include <dlfcn.h>
#include <zlib.h>

#include <atomic>

namespace {

std::atomic<uint64_t> inflated{0};

using InflateFunction = int (*)(z_streamp, int);

// zlib's own inflate: the next definition after this program's.
InflateFunction ZlibInflate() {
    static const auto function = reinterpret_cast<InflateFunction>(dlsym(RTLD_NEXT, "inflate"));
    return function;
}

}  // namespace

// Libraries loaded with the program or later (FFmpeg's) find this definition first.
extern "C" int inflate(z_streamp stream, int flush) {
    const uInt room = stream ? stream->avail_out : 0;
    const int result = ZlibInflate()(stream, flush);
    if (stream) inflated += room - stream->avail_out;
    return result;
}

namespace testsupport {

uint64_t BytesInflated() { return inflated.load(); }

}  // namespace testsupport
