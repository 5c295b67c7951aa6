// Part E of a save: the pictures, in the layout of any save format. The first byte chooses the
// format (104 and up); the rest is the part. Read into a snapshot's list, without images.
#include "data/data_cursor.h"
#include "fuzz/save_part_fuzz.h"
#include "pictures/picture_list.h"
#include "support/picture_part_writer.h"

namespace {

constexpr int kOldestFormat = 104;
constexpr int kFormats = 142 - kOldestFormat + 1;

fuzz::Seed Seed(int format, const std::vector<uint8_t>& part, bool valid = true) {
    return fuzz::SavePartSeed(kOldestFormat, format, part, valid);
}

std::vector<fuzz::Seed> Seeds() {
    using testsupport::PicturePartBytes;
    testsupport::SavedPictureValues image, text;
    image.filters = {{2, 10, 0, 0, 6}, {5, 0, 255, 0, 255}};
    text.number = 900, text.isString = 1,
    text.text =
        "A\x01\x02\x05"
        "B";
    std::vector<fuzz::Seed> seeds;
    for (int format : {104, 117, 129, 137, 142}) seeds.push_back(Seed(format, PicturePartBytes(format, {image, text})));
    // A count with its top bit set is refused.
    seeds.push_back(Seed(142, PicturePartBytes(142, {image}, 0x8000), false));
    return seeds;
}

}  // namespace

FUZZ_TARGET(picture_save, Seeds) {
    if (!fuzz::StartSavePartInput(data, size, kOldestFormat, kFormats)) return false;
    PictureList pictures;
    return pictures.ReadSave(false) && !SaveDataCursor.overrun;
}
