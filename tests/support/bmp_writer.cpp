/*
 * Builds a whole BMP image in one string, front to back. The sizes are worked out first, because
 * the file header states the total size and the offset of the pixels before either exists. The
 * header, loose masks, palette and padded rows then follow in that order, and each must take
 * exactly the bytes counted for it, or the stated offset misses the pixels.
 */
#include "support/bmp_writer.h"

#include "support/file_bytes.h"

namespace testsupport {

// The values must hold at least width x height entries; the count is not checked.
std::string MakeBmp(int width, int height, const std::vector<uint32_t>& values, const BmpOptions& options) {
    const int bits = options.bitsPerPixel;
    const bool alphaMask = options.bitFields && options.masks[3] != 0;
    // With an alpha mask the masks lie inside the 108-byte header; without one, three masks follow
    // the 40-byte header and are counted in maskBytes.
    const uint32_t headerSize = options.coreHeader ? 12 : (alphaMask ? 108 : 40);
    const uint32_t paletteBytes = static_cast<uint32_t>(options.palette.size()) * (options.coreHeader ? 3 : 4);
    const uint32_t maskBytes = options.bitFields && !alphaMask ? 12 : 0;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which gives 16 bytes, the
    // last one padding.
    const uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
    const uint32_t offset = 14 + headerSize + maskBytes + paletteBytes;

    std::string out = "BM";
    PutLittleEndian(out, offset + stride * static_cast<uint32_t>(height), 4);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, offset, 4);
    PutLittleEndian(out, headerSize, 4);
    if (options.coreHeader) {
        PutLittleEndian(out, static_cast<uint32_t>(width), 2);
        PutLittleEndian(out, static_cast<uint32_t>(options.topDown ? -height : height), 2);
        PutLittleEndian(out, 1, 2);
        PutLittleEndian(out, static_cast<uint32_t>(bits), 2);
    } else {
        PutLittleEndian(out, static_cast<uint32_t>(width), 4);
        PutLittleEndian(out, static_cast<uint32_t>(options.topDown ? -height : height), 4);
        PutLittleEndian(out, 1, 2);
        PutLittleEndian(out, static_cast<uint32_t>(bits), 2);
        PutLittleEndian(out, options.bitFields ? 3 : 0, 4);
        PutLittleEndian(out, stride * static_cast<uint32_t>(height), 4);
        PutLittleEndian(out, 2835, 4);
        PutLittleEndian(out, 2835, 4);
        PutLittleEndian(out, static_cast<uint32_t>(options.palette.size()), 4);
        PutLittleEndian(out, 0, 4);
        // Masks, colour space, end points and gamma add 16 + 4 + 48 bytes, which takes the header
        // from 40 to 108.
        if (alphaMask) {
            for (uint32_t m : options.masks) PutLittleEndian(out, m, 4);
            PutLittleEndian(out, 0x73524742, 4);  // colour space "sRGB"
            out.append(36 + 12, '\0');            // end points and gamma
        }
    }
    if (maskBytes)
        for (int i = 0; i < 3; ++i) PutLittleEndian(out, options.masks[i], 4);
    // Entries are stored blue first; the fourth byte is left out with the core header, as
    // paletteBytes counted.
    for (uint32_t colour : options.palette) {
        out += static_cast<char>(colour & 0xFF);
        out += static_cast<char>((colour >> 8) & 0xFF);
        out += static_cast<char>((colour >> 16) & 0xFF);
        if (!options.coreHeader) out += '\0';
    }
    for (int r = 0; r < height; ++r) {
        // Without topDown the bottom row comes first: of 3 rows, row 2 is stored first.
        const int y = options.topDown ? r : height - 1 - r;
        std::string row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const uint32_t v = values[static_cast<size_t>(y) * width + x];
            if (bits < 8) {
                const int bit = x * bits;
                // The leftmost pixel takes the highest bits: at 1 bit, pixel 10 goes to byte 1,
                // shifted left by 5. A value too wide for its bits would spill into the pixels to
                // its left.
                row[bit / 8] = static_cast<char>(row[bit / 8] | (v << (8 - bits - bit % 8)));
            } else {
                for (int b = 0; b < bits / 8; ++b) row[x * (bits / 8) + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
            }
        }
        out += row;
    }
    return out;
}

}  // namespace testsupport
