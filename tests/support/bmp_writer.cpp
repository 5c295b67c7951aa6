#include "support/bmp_writer.h"

namespace testsupport {
namespace {

void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

std::string MakeBmp(int width, int height, const std::vector<uint32_t>& values, const BmpOptions& options) {
    const int bits = options.bitsPerPixel;
    const bool alphaMask = options.bitFields && options.masks[3] != 0;
    const uint32_t headerSize = options.coreHeader ? 12 : (alphaMask ? 108 : 40);
    const uint32_t paletteBytes = static_cast<uint32_t>(options.palette.size()) * (options.coreHeader ? 3 : 4);
    const uint32_t maskBytes = options.bitFields && !alphaMask ? 12 : 0;
    const uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
    const uint32_t offset = 14 + headerSize + maskBytes + paletteBytes;

    std::string out = "BM";
    Put32(out, offset + stride * static_cast<uint32_t>(height));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, headerSize);
    if (options.coreHeader) {
        Put16(out, static_cast<uint32_t>(width));
        Put16(out, static_cast<uint32_t>(options.topDown ? -height : height));
        Put16(out, 1);
        Put16(out, static_cast<uint32_t>(bits));
    } else {
        Put32(out, static_cast<uint32_t>(width));
        Put32(out, static_cast<uint32_t>(options.topDown ? -height : height));
        Put16(out, 1);
        Put16(out, static_cast<uint32_t>(bits));
        Put32(out, options.bitFields ? 3 : 0);
        Put32(out, stride * static_cast<uint32_t>(height));
        Put32(out, 2835);
        Put32(out, 2835);
        Put32(out, static_cast<uint32_t>(options.palette.size()));
        Put32(out, 0);
        if (alphaMask) {
            for (uint32_t m : options.masks) Put32(out, m);
            Put32(out, 0x73524742);     // colour space "sRGB"
            out.append(36 + 12, '\0');  // end points and gamma
        }
    }
    if (maskBytes)
        for (int i = 0; i < 3; ++i) Put32(out, options.masks[i]);
    for (uint32_t colour : options.palette) {
        out += static_cast<char>(colour & 0xFF);
        out += static_cast<char>((colour >> 8) & 0xFF);
        out += static_cast<char>((colour >> 16) & 0xFF);
        if (!options.coreHeader) out += '\0';
    }
    for (int r = 0; r < height; ++r) {
        const int y = options.topDown ? r : height - 1 - r;
        std::string row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const uint32_t v = values[static_cast<size_t>(y) * width + x];
            if (bits < 8) {
                const int bit = x * bits;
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
