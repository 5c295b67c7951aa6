// Part B of a save: the screen state, in the layout of any save format. The first byte chooses the
// format; the rest is the part. A part read whole is written again as a save writes it, and that
// is read and written once more: the second writing must give the same bytes.
#include <cstdlib>

#include "data/data_cursor.h"
#include "fuzz/fuzz_target.h"
#include "pictures/screen_state.h"
#include "save/save_snapshot.h"
#include "support/map_save_writer.h"
#include "support/screen_part_writer.h"

namespace {

constexpr int kOldestFormat = 90;
constexpr int kFormats = kSaveFormatVersion - kOldestFormat + 1;

fuzz::Seed Seed(int format, const std::vector<uint8_t>& part, bool valid = true) {
    fuzz::Bytes bytes{static_cast<uint8_t>(format - kOldestFormat)};
    bytes.insert(bytes.end(), part.begin(), part.end());
    return fuzz::Seed(bytes, valid);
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

fuzz::Bytes Written(const ScreenState& screen) {
    fuzz::Bytes bytes = testsupport::WriteSavePasses([&] { screen.WriteSave(); });
    if (bytes.empty()) std::abort();
    return bytes;
}

}  // namespace

FUZZ_TARGET(screen_state_save, Seeds) {
    if (size < 1) return false;
    SaveFormatVersion = kOldestFormat + data[0] % kFormats;
    SaveDataCursor.LoadForReading(fuzz::Bytes(data + 1, data + size));
    ScreenState screen;
    if (!screen.ReadSave() || SaveDataCursor.overrun) return false;

    const fuzz::Bytes first = Written(screen);
    testsupport::StartSaveReading(first, kSaveFormatVersion);
    ScreenState again;
    if (!again.ReadSave() || SaveDataCursor.Remaining() != 0) std::abort();
    if (Written(again) != first) std::abort();
    return true;
}
