// PNG frames of movies with their rows inflated into stored blocks (png_image_data.h), before the
// movie decoder is given them.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/png_image_data.h"
#include "support/png_writer.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    using testsupport::PngImage;
    PngImage rgba;
    rgba.width = 3;
    rgba.height = 2;
    rgba.samples = std::vector<uint16_t>(3 * 2 * 4, 0x80);
    rgba.bytesPastRows = 300;
    PngImage interlaced;
    interlaced.width = 5;
    interlaced.height = 3;
    interlaced.colourType = 0;
    interlaced.bitDepth = 4;
    interlaced.interlaced = true;
    interlaced.samples = std::vector<uint16_t>(5 * 3, 6);
    interlaced.bytesPastRows = 100;
    interlaced.dataChunkBytes = 7;
    PngImage plain = rgba;
    plain.bytesPastRows = 0;
    std::vector<uint8_t> cutShort = testsupport::PngImageFile(plain);
    cutShort.resize(cutShort.size() / 2);  // its image data ends before its rows
    return {fuzz::Seed(testsupport::PngImageFile(rgba)), fuzz::Seed(testsupport::PngImageFile(interlaced)),
            fuzz::Seed(testsupport::PngImageFile(plain)), fuzz::Seed(cutShort, false)};
}

}  // namespace

// Whether the rows were stored. What is written fills exactly the size said, and the bytes
// inflated are at most the rows.
FUZZ_TARGET(png_image_data, Seeds) {
    const size_t stored = platform::StoredPngRowsSize(data, size);
    if (stored == 0) return false;
    std::vector<uint8_t> out(stored);
    uint64_t inflated = 0;
    const bool done = platform::StorePngRows(data, size, out.data(), inflated);
    if (inflated > stored) std::abort();
    return done;
}
