// Images: PNG, JPEG and BMP files decoded from memory.
#include <cstdio>

#include "data/archive_format.h"
#include "fuzz/fuzz_target.h"
#include "platform/graphics.h"
#include "platform/png_file.h"
#include "support/bmp_writer.h"
#include "support/png_writer.h"

namespace {

fuzz::Bytes ReadBack(const std::string& path) {
    fuzz::Bytes bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
    }
    return bytes;
}

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    const std::vector<uint32_t> colours = {0xFF102030, 0x80FFFFFF, 0x00000000, 0xFFFF0000, 0xFF00FF00, 0x40000080};
    std::vector<fuzz::Seed> seeds = {fuzz::AsBytes(MakeBmp(3, 2, colours))};
    BmpOptions indexed;
    indexed.bitsPerPixel = 4;
    indexed.palette = {0x000000, 0xFF0000, 0x00FF00};
    seeds.push_back(fuzz::AsBytes(MakeBmp(3, 2, {0, 1, 2, 2, 1, 0}, indexed)));
    BmpOptions fields;
    fields.bitsPerPixel = 32;
    fields.bitFields = true;
    fields.masks[0] = 0x00FF0000;
    fields.masks[1] = 0x0000FF00;
    fields.masks[2] = 0x000000FF;
    fields.masks[3] = 0xFF000000;
    fields.topDown = true;
    seeds.push_back(fuzz::AsBytes(MakeBmp(3, 2, colours, fields)));
    platform::PixelBuffer pixels(3, 2);
    pixels.pixels = colours;
    const std::string png = fuzz::Folder() + "seed.png";
    const std::string jpeg = fuzz::Folder() + "seed.jpg";
    if (platform::SavePng(png, pixels)) {
        fuzz::Bytes file = ReadBack(png);
        seeds.push_back(file);
        // Once decoded at any size: a PNG whose header claims 16000 x 16000 pixels (IHDR width and
        // height big-endian at 16 and 20, its CRC-32, zlib's, at 29).
        auto put32 = [&file](size_t at, uint32_t value) {
            for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        };
        put32(16, 16000);
        put32(20, 16000);
        put32(29, ArchiveCrc32(file.data() + 12, 17));
        seeds.push_back(fuzz::Seed(file, false));
    }
    if (platform::SaveJpeg(jpeg, pixels, 90, platform::JpegChroma::Half2x1)) seeds.push_back(ReadBack(jpeg));
    // Interlaced 16-bit grey with a gamma; a palette with alphas, its image data going on past
    // the rows in chunks of a few bytes.
    PngImage deep;
    deep.width = 5;
    deep.height = 3;
    deep.colourType = 0;
    deep.bitDepth = 16;
    deep.interlaced = true;
    deep.samples = {0, 1000, 20000, 40000, 65535, 300, 3000, 30000, 50000, 60000, 7, 70, 700, 7000, 65000};
    deep.extra = {PngGammaChunk(45455)};
    seeds.push_back(PngImageFile(deep));
    PngImage palette;
    palette.width = 4;
    palette.height = 2;
    palette.colourType = 3;
    palette.bitDepth = 2;
    palette.samples = {0, 1, 2, 3, 3, 2, 1, 0};
    palette.palette = {0xFF102030u, 0x80FFFFFFu, 0x00000000u, 0xFFFF0000u};
    palette.bytesPastRows = 200;
    palette.dataChunkBytes = 5;
    seeds.push_back(PngImageFile(palette));
    return seeds;
}

}  // namespace

FUZZ_TARGET(image, Seeds) { return platform::DecodeImage(data, size).has_value(); }
