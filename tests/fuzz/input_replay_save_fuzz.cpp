// Part G of a save: the input-replay record.
#include "data/data_cursor.h"
#include "fuzz/fuzz_target.h"
#include "services/input_replay.h"
#include "support/replay_part_writer.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    // Flag 1 without its count is damaged.
    return {fuzz::Seed(ReplayPartBytes({{1, 3}, {9, 200}, {250, 12345}, {255, -7}})),
            fuzz::Seed(ReplayPartFlagOnly(0)), fuzz::Seed(ReplayPartFlagOnly(1), false)};
}

}  // namespace

FUZZ_TARGET(input_replay_save, Seeds) {
    SaveDataCursor.LoadForReading(fuzz::Bytes(data, data + size));
    InputReplay replay;
    return replay.ReadSave();
}
