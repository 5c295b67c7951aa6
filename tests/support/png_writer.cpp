#include "support/png_writer.h"

#include <zlib.h>

#include <algorithm>

namespace testsupport {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const PngChunk& chunk) {
    Put32(out, static_cast<uint32_t>(chunk.data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), chunk.type.begin(), chunk.type.begin() + 4);
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    Put32(out, static_cast<uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt))));
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

void Append(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::vector<uint8_t> PngFile(const platform::PixelBuffer& pixels, const std::vector<PngChunk>& extra) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PngChunk header{"IHDR", {}};
    Put32(header.data, static_cast<uint32_t>(pixels.width));
    Put32(header.data, static_cast<uint32_t>(pixels.height));
    header.data.insert(header.data.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter method, no interlace
    PutChunk(out, header);
    for (const PngChunk& chunk : extra) PutChunk(out, chunk);
    std::vector<uint8_t> rows;
    for (int y = 0; y < pixels.height; ++y) {
        rows.push_back(0);  // no filter
        for (int x = 0; x < pixels.width; ++x) {
            const uint32_t p = pixels.At(x, y);
            rows.insert(rows.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                     static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 24)});
        }
    }
    PutChunk(out, {"IDAT", Deflate(rows)});
    PutChunk(out, {"IEND", {}});
    return out;
}

PngChunk PngTextChunk(const std::string& type, size_t letters) {
    PngChunk chunk{type, {}};
    Append(chunk.data, "Comment");
    chunk.data.push_back(0);
    const std::vector<uint8_t> text(letters, 'a');
    if (type == "tEXt") {
        chunk.data.insert(chunk.data.end(), text.begin(), text.end());
        return chunk;
    }
    if (type == "iTXt") chunk.data.insert(chunk.data.end(), {1, 0, 0, 0});  // compressed, no language or translation
    if (type == "zTXt") chunk.data.push_back(0);                            // deflate
    const std::vector<uint8_t> packed = Deflate(text);
    chunk.data.insert(chunk.data.end(), packed.begin(), packed.end());
    return chunk;
}

PngChunk PngProfileChunk(size_t bytes) {
    std::vector<uint8_t> profile(bytes, 0);
    auto put = [&](size_t at, const std::vector<uint8_t>& v) { std::copy(v.begin(), v.end(), profile.begin() + at); };
    put(0, {static_cast<uint8_t>(bytes >> 24), static_cast<uint8_t>(bytes >> 16), static_cast<uint8_t>(bytes >> 8),
            static_cast<uint8_t>(bytes)});
    put(8, {2, 0x10, 0, 0});  // version 2.1
    put(12, {'m', 'n', 't', 'r'});
    put(16, {'R', 'G', 'B', ' '});
    put(20, {'X', 'Y', 'Z', ' '});
    put(36, {'a', 'c', 's', 'p'});
    put(68, {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D});  // the D50 white of the connection space
    PngChunk chunk{"iCCP", {}};
    Append(chunk.data, "Profile");
    chunk.data.insert(chunk.data.end(), {0, 0});  // end of name, deflate
    const std::vector<uint8_t> packed = Deflate(profile);
    chunk.data.insert(chunk.data.end(), packed.begin(), packed.end());
    return chunk;
}

}  // namespace testsupport
