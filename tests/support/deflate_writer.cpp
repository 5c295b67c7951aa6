/*
 * Compresses a whole buffer with a single zlib call, and computes CRC-32 values that can be
 * continued over several buffers.
 */
#include "support/deflate_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace testsupport {

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes, DeflateWrapper wrapper) {
    // zlib's window of 32 KiB; 16 more asks for the gzip wrapper. 8 is zlib's default memory level.
    constexpr int kWindowBits = 15, kGzipWindowBits = kWindowBits + 16, kMemoryLevel = 8;
    z_stream z{};
    const int windowBits = wrapper == DeflateWrapper::Gzip ? kGzipWindowBits : kWindowBits;
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib cannot deflate");
    // The bound depends on the stream's settings, so it is asked for after initialisation; with
    // that much room one Z_FINISH call can complete the stream.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())));
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    // Releases zlib's state before the result is tested, so the throw below does not leak it.
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("zlib did not finish deflating");
    return out;
}

uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
    return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

}  // namespace testsupport
