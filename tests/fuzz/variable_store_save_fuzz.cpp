// Part C of a save: the variable store (map and common-event self variables, the series, the
// string variables), in the layout of any save format. The first byte chooses the format; the
// rest is the part. A part read whole is written again as a save writes it, and that is read and
// written once more: the second writing must give the same bytes.
#include <cstdlib>

#include "data/data_cursor.h"
#include "fuzz/save_part_fuzz.h"
#include "interpreter/variable_store.h"
#include "pictures/screen_state.h"
#include "save/save_snapshot.h"
#include "support/map_save_writer.h"
#include "support/variable_part_writer.h"

namespace {

constexpr int kOldestFormat = 90;
constexpr int kFormats = kSaveFormatVersion - kOldestFormat + 1;
// Texts of part C have an int32 length from this format on.
constexpr int kLongStringsFormat = 111;

fuzz::Seed Seed(int format, const std::vector<uint8_t>& part, bool valid = true) {
    return fuzz::SavePartSeed(kOldestFormat, format, part, valid);
}

std::vector<fuzz::Seed> Seeds() {
    testsupport::VariablePart part;
    part.mapSelf = {{{1, 2, 3}, {}}, {{4}}};
    part.series = {{10, 20, 30}, {-1}};
    part.strings = {"saved",
                    "A\x01\x02\x05"
                    "B",
                    ""};
    part.commonSelf = {{5, 6}, {}};
    part.commonSelfStrings = {{"x", "y"}};
    std::vector<fuzz::Seed> seeds;
    for (int format : {110, 124, 142}) {
        part.int16Lengths = format < kLongStringsFormat;
        seeds.push_back(Seed(format, VariablePartBytes(part)));
    }
    // A string count the data cannot hold.
    part.stringCount = 0x7FFFFFF0;
    seeds.push_back(Seed(142, VariablePartBytes(part), false));
    return seeds;
}

}  // namespace

FUZZ_TARGET(variable_store_save, Seeds) {
    if (!fuzz::StartSavePartInput(data, size, kOldestFormat, kFormats)) return false;
    // As in a snapshot: the store's system variables are those of its own screen state.
    ScreenState screen;
    VariableStore store;
    store.state = &screen;
    if (!store.ReadSave(false) || SaveDataCursor.overrun) return false;

    VariableStore again;
    again.state = &screen;
    fuzz::ExpectSameRewrite(
        fuzz::WrittenSavePart([&] { store.WriteSave(); }), kSaveFormatVersion, [&] { return again.ReadSave(false); },
        [&] { return fuzz::WrittenSavePart([&] { again.WriteSave(); }); });
    return true;
}
