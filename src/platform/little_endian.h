// Little-endian fields of the file formats the platform layer reads itself (Ogg pages, FLAC tags).
#pragma once

#include <cstdint>

namespace platform {

// The 32-bit value whose lowest byte is at `p`.
inline uint32_t LittleEndian32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace platform
