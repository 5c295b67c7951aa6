// Part B of a save: the screen state, in the layout of any save format. The first byte chooses the
// format; the rest is the part. A part read whole is written again as a save writes it, and that
// is read and written once more: the second writing must give the same bytes.
#include <cstdlib>

#include "data/data_cursor.h"
#include "fuzz/save_part_fuzz.h"
#include "pictures/screen_state.h"
#include "save/save_snapshot.h"
#include "support/map_save_writer.h"
#include "support/screen_part_writer.h"

namespace {

constexpr int kOldestFormat = 90;
constexpr int kFormats = kSaveFormatVersion - kOldestFormat + 1;

fuzz::Seed Seed(int format, const std::vector<uint8_t>& part, bool valid = true) {
    return fuzz::SavePartSeed(kOldestFormat, format, part, valid);
}

std::vector<fuzz::Seed> Seeds() {
    using testsupport::ScreenPartBytes;
    std::vector<fuzz::Seed> seeds;
    for (int format : {96, 104, 110, 124, 131, 137, 141, 142}) seeds.push_back(Seed(format, ScreenPartBytes(format)));
    testsupport::ScreenPartValues texts;
    texts.messagePrefix =
        "A\x01\x02\x05"
        "B";
    texts.partyGraphics.clear();
    seeds.push_back(Seed(142, ScreenPartBytes(142, texts)));
    // Cut inside the part, and a follower count the data cannot hold.
    seeds.push_back(Seed(142, ScreenPartBytes(142, {}, 100), false));
    seeds.push_back(Seed(142, ScreenPartBytes(142, {}, std::nullopt, 0x7FFFFFFF), false));
    return seeds;
}

}  // namespace

FUZZ_TARGET(screen_state_save, Seeds) {
    if (!fuzz::StartSavePartInput(data, size, kOldestFormat, kFormats)) return false;
    ScreenState screen;
    if (!screen.ReadSave() || SaveDataCursor.overrun) return false;

    ScreenState again;
    fuzz::ExpectSameRewrite(
        fuzz::WrittenSavePart([&] { screen.WriteSave(); }), kSaveFormatVersion, [&] { return again.ReadSave(); },
        [&] { return fuzz::WrittenSavePart([&] { again.WriteSave(); }); });
    return true;
}
