// The byte order of the fixture writers, in one place: numbers appended most significant byte
// first (big-endian: PNG, JPEG, FLAC, MIDI, TrueType and CFF, PCF tables) or least significant
// first (little-endian: zip, BMP, WAV, Windows FNT, the PCF file header), to a byte vector or a
// string, and a file of mixed numbers written byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace testsupport {

// Appends the low `count` bytes of `value` to `out` (bytes or chars), the most significant first.
template <typename Out>
void PutBigEndian(Out& out, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<typename Out::value_type>((value >> (8 * i)) & 0xFF));
}

// Appends the low `count` bytes of `value` to `out` (bytes or chars), the least significant first.
template <typename Out>
void PutLittleEndian(Out& out, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<typename Out::value_type>((value >> (8 * i)) & 0xFF));
}

// A file or a table of one being written: numbers big-endian, or little-endian where named so.
class FileBytes {
public:
    // One byte: the low 8 bits of `v`.
    void U8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
    // 16 and 32 bits, big-endian; the signed forms in two's complement.
    void U16(uint32_t v) { PutBigEndian(out, v, 2); }
    void U32(uint32_t v) { PutBigEndian(out, v, 4); }
    void I16(int v) { U16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
    void I32(int v) { U32(static_cast<uint32_t>(v)); }
    // 16 and 32 bits, little-endian.
    void U16Le(uint32_t v) { PutLittleEndian(out, v, 2); }
    void U32Le(uint32_t v) { PutLittleEndian(out, v, 4); }
    // `n` zero bytes.
    void Zeros(size_t n) { out.insert(out.end(), n, 0); }
    // The letters as they are, without an end.
    void Text(std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
    // Bytes made elsewhere (a table, a glyph's rows).
    void Append(const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
    // Zero bytes up to the next multiple of four bytes.
    void Pad4() {
        while (out.size() % 4) out.push_back(0);
    }
    // Overwrites the four bytes at `at`, written earlier, with `v` big-endian (an offset or a
    // check sum known only later).
    void PutU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }

    std::vector<uint8_t> out;
};

}  // namespace testsupport
