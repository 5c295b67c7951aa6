// Deflate streams and the CRC-32 of the formats that carry them (zip, gzip, PNG), for every
// fixture writer that needs one or the other, through zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// The wrapper around a deflate stream: zlib's (PNG image data and compressed chunks) or gzip's
// (".gz" files, as X fonts are shipped).
enum class DeflateWrapper { Zlib, Gzip };

// `bytes` deflated at the best compression, in the wrapper given. A gzip wrapper names no file and
// gives no time.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes, DeflateWrapper wrapper = DeflateWrapper::Zlib);

// The CRC-32 of zip, gzip and PNG (the reflected polynomial 0xEDB88320) of `size` bytes at
// `data`, going on from `crc`, the CRC-32 of the bytes before them (0: there are none).
uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);

}  // namespace testsupport
