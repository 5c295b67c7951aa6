// PNG frames of movies cut where their rows end (png_image_data.h), before the movie decoder is
// given them.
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
    return {fuzz::Seed(testsupport::PngImageFile(rgba)), fuzz::Seed(testsupport::PngImageFile(interlaced)),
            fuzz::Seed(testsupport::PngImageFile(plain), false)};
}

}  // namespace

// Whether image data past the rows was cut off. A file cut once is not cut again.
FUZZ_TARGET(png_image_data, Seeds) {
    std::vector<uint8_t> file(data, data + size);
    const size_t cut = platform::CutPngImageDataAfterRows(file.data(), file.size());
    if (cut > size || platform::CutPngImageDataAfterRows(file.data(), cut) != cut) std::abort();
    return cut < size;
}
