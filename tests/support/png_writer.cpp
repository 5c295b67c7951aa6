/*
 * Builds PNG files and single chunks in memory, with control over details an ordinary encoder
 * hides: interlacing, bit depth, the split of the image data and surplus bytes after the rows.
 * PngImageFile does the assembly: Rows lays out the filtered rows, CompressedRows turns them into
 * one zlib stream, and PutChunk frames that stream and every other chunk. PngFile converts a pixel
 * buffer into a PngImage and goes the same way, while the remaining functions make chunks that a
 * caller can pass in as extras.
 */
#include "support/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>

#include "support/deflate_writer.h"
#include "support/file_bytes.h"

namespace testsupport {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The length counts the data alone, but the checksum covers type and data together. The type's
// place is kept as an index because the inserts may move the vector's storage. The type must have
// at least four characters.
void PutChunk(std::vector<uint8_t>& out, const PngChunk& chunk) {
    PutBigEndian(out, static_cast<uint32_t>(chunk.data.size()), 4);
    const size_t typeAt = out.size();
    out.insert(out.end(), chunk.type.begin(), chunk.type.begin() + 4);
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    PutBigEndian(out, Crc32(out.data() + typeAt, out.size() - typeAt), 4);
}

void Append(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The samples of each pixel for each colour type.
int Channels(int colourType) {
    switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

// One row of the image (or of one pass): the filter byte, then the samples packed at the bit
// depth, most significant bits first.
void PutRow(std::vector<uint8_t>& out, const PngImage& image, int y, int firstX, int stepX) {
    const int channels = Channels(image.colourType);
    out.push_back(0);  // no filter
    uint32_t bits = 0;
    int held = 0;
    for (int x = firstX; x < image.width; x += stepX) {
        for (int c = 0; c < channels; ++c) {
            const uint16_t v = image.samples[(static_cast<size_t>(y) * image.width + x) * channels + c];
            if (image.bitDepth == 16) {
                PutBigEndian(out, v, 2);
                continue;
            }
            // Samples gather in `bits` until a byte is full. Depths 1, 2, 4 and 8 all divide 8, so
            // no sample straddles two bytes. At depth 2 the samples 1, 2, 3, 0 become 01 10 11 00,
            // which is 0x6C. A sample must fit its depth, or it would spill into the one before
            // it.
            bits = bits << image.bitDepth | v;
            held += image.bitDepth;
            if (held == 8) {
                out.push_back(static_cast<uint8_t>(bits));
                bits = 0;
                held = 0;
            }
        }
    }
    // Each row starts on a byte boundary, so a partial byte is padded with low zero bits: three
    // 1-bit samples 1, 0, 1 give 0xA0.
    if (held > 0) out.push_back(static_cast<uint8_t>(bits << (8 - held)));
}

// The rows as they are compressed: the seven passes of an interlaced image one after the other
// (a pass without pixels has no rows).
std::vector<uint8_t> Rows(const PngImage& image) {
    std::vector<uint8_t> rows;
    if (!image.interlaced) {
        for (int y = 0; y < image.height; ++y) PutRow(rows, image, y, 0, 1);
        return rows;
    }
    // Each pass is {first x, first y, x step, y step}.
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) {
        // Without this check a narrow image would get rows of a lone filter byte: at width 4 the
        // second pass starts at x = 4 and has no pixels. A pass that starts below the image needs
        // no check, as its row loop never runs.
        if (p[0] >= image.width) continue;
        for (int y = p[1]; y < image.height; y += p[3]) PutRow(rows, image, y, p[0], p[2]);
    }
    return rows;
}

// The rows compressed, then `zeros` zero bytes as stored blocks in the same stream.
std::vector<uint8_t> CompressedRows(const std::vector<uint8_t>& rows, size_t zeros) {
    if (zeros == 0) return Deflate(rows);
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    // The 16 spare bytes leave room for the flush marker, so that one deflate call can take all
    // the rows.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(rows.size())) + 16);
    z.next_in = const_cast<uint8_t*>(rows.data());
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_SYNC_FLUSH);  // ends on a byte boundary, the stream still open
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    // The stream is never finished through zlib, so its trailing checksum is made here. It covers
    // the uncompressed bytes, first the rows and then each run of zeros.
    uLong adler = adler32(adler32(0, nullptr, 0), rows.data(), static_cast<uInt>(rows.size()));
    const std::vector<uint8_t> block(65535, 0);
    // A stored block holds at most 65535 bytes, so 70000 zeros become blocks of 65535 and 4465.
    for (size_t left = zeros; left > 0;) {
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(left, block.size()));
        // The header is a zero byte (not the last block, stored), then the length and its
        // complement, low byte first. A length of 300 gives 00 2C 01 D3 FE.
        out.insert(out.end(), {0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                               static_cast<uint8_t>(~n >> 8)});
        out.insert(out.end(), block.begin(), block.begin() + n);
        adler = adler32(adler, block.data(), n);
        left -= n;
    }
    out.insert(out.end(), {1, 0, 0, 0xFF, 0xFF});  // the last block, empty
    PutBigEndian(out, static_cast<uint32_t>(adler), 4);
    return out;
}

}  // namespace

std::vector<uint8_t> PngImageFile(const PngImage& image) {
    std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
    PngChunk header{"IHDR", {}};
    PutBigEndian(header.data, static_cast<uint32_t>(image.width), 4);
    PutBigEndian(header.data, static_cast<uint32_t>(image.height), 4);
    header.data.insert(header.data.end(), {static_cast<uint8_t>(image.bitDepth), static_cast<uint8_t>(image.colourType),
                                           0, 0, static_cast<uint8_t>(image.interlaced ? 1 : 0)});
    PutChunk(out, header);
    // The extra chunks go right after the header, ahead of the palette and the image data, in the
    // order given.
    for (const PngChunk& chunk : image.extra) PutChunk(out, chunk);
    if (!image.palette.empty()) {
        PngChunk colours{"PLTE", {}}, alphas{"tRNS", {}};
        bool translucent = false;
        for (uint32_t c : image.palette) {
            PutBigEndian(colours.data, c, 3);  // red, green, blue
            alphas.data.push_back(static_cast<uint8_t>(c >> 24));
            // One entry that is not opaque is enough to write alphas for the whole palette; a
            // fully opaque palette gets no tRNS chunk.
            translucent = translucent || (c >> 24) != 0xFF;
        }
        PutChunk(out, colours);
        if (translucent) PutChunk(out, alphas);
    }
    if (!image.transparent.empty()) {
        PngChunk colour{"tRNS", {}};
        for (uint16_t v : image.transparent) PutBigEndian(colour.data, v, 2);
        PutChunk(out, colour);
    }
    const std::vector<uint8_t> data = CompressedRows(Rows(image), image.bytesPastRows);
    // A piece size of 0 means a single IDAT chunk. Otherwise the stream is cut without regard to
    // rows: 25 bytes in pieces of 10 give chunks of 10, 10 and 5.
    const size_t piece = image.dataChunkBytes ? image.dataChunkBytes : data.size();
    for (size_t at = 0; at < data.size(); at += piece)
        PutChunk(out,
                 {"IDAT", std::vector<uint8_t>(data.begin() + at, data.begin() + std::min(data.size(), at + piece))});
    PutChunk(out, {"IEND", {}});
    return out;
}

std::vector<uint8_t> PngFile(const platform::PixelBuffer& pixels, const std::vector<PngChunk>& extra) {
    PngImage image;
    image.width = pixels.width;
    image.height = pixels.height;
    image.extra = extra;
    // ARGB pixels are reordered to the file's red, green, blue, alpha: 0x80FF0010 becomes 0xFF,
    // 0x00, 0x10, 0x80. Bit depth and colour type stay at PngImage's defaults.
    for (uint32_t p : pixels.pixels)
        image.samples.insert(image.samples.end(),
                             {static_cast<uint16_t>((p >> 16) & 0xFF), static_cast<uint16_t>((p >> 8) & 0xFF),
                              static_cast<uint16_t>(p & 0xFF), static_cast<uint16_t>(p >> 24)});
    return PngImageFile(image);
}

PngChunk PngTextChunk(const std::string& type, size_t letters) {
    PngChunk chunk{type, {}};
    Append(chunk.data, "Comment");
    chunk.data.push_back(0);
    // A run of one letter packs very tightly, so a small compressed chunk can unpack to a very
    // long text.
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
    constexpr size_t kProfileHeaderBytes = 128;  // a profile is never shorter than its header
    // The minimum also keeps the writes below inside the buffer, since `put` does not check bounds
    // and the last one ends at byte 80. The size field stores the raised value, so it matches the
    // profile's real length.
    bytes = std::max(bytes, kProfileHeaderBytes);
    std::vector<uint8_t> profile(bytes, 0);
    auto put = [&](size_t at, const std::vector<uint8_t>& v) { std::copy(v.begin(), v.end(), profile.begin() + at); };
    std::vector<uint8_t> size;
    PutBigEndian(size, bytes, 4);
    put(0, size);  // the profile's size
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

PngChunk PngGammaChunk(uint32_t gamma) {
    PngChunk chunk{"gAMA", {}};
    // The PNG standard stores gamma times 100000, so 45455 stands for 1/2.2.
    PutBigEndian(chunk.data, gamma, 4);
    return chunk;
}

}  // namespace testsupport
