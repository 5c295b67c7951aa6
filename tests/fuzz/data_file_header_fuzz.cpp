// The headers of data files, the scrambler and the protected block. The first byte chooses the
// layout (and with it the kind letter); the rest is the file.
#include "data/data_cursor.h"
#include "data/data_file_header.h"
#include "fuzz/fuzz_target.h"
#include "support/data_file_writer.h"

namespace {

constexpr DataFileLayout kLayouts[] = {DataFileLayout::Standard, DataFileLayout::GameSettings, DataFileLayout::Map};
constexpr char kKinds[] = {kDataFileKindRecords, kDataFileKindRecords, kDataFileKindCommonEvents};

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    const std::vector<uint8_t> body = {0xC2, 1, 0, 0, 0, 'a', 'b', 'c', 0xC2};
    std::vector<fuzz::Seed> seeds;
    const HeaderLayout layouts[] = {HeaderLayout::Standard, HeaderLayout::GameSettings, HeaderLayout::Map};
    for (uint8_t layout = 0; layout < 3; ++layout) {
        for (HeaderForm form : {HeaderForm::Plain, HeaderForm::Protected, HeaderForm::Scrambled}) {
            if (layout == 2 && form == HeaderForm::Protected) continue;  // maps have no protected form
            DataFileOptions options;
            options.layout = layouts[layout];
            options.form = form;
            options.seeds = {0x11, 0x22, 0x33};
            options.protectedBlock = {7, 8, 9};
            fuzz::Bytes seed = {layout};
            const std::vector<uint8_t> file = WrapDataFile(body, options);
            seed.insert(seed.end(), file.begin(), file.end());
            seeds.push_back(seed);
        }
    }
    return seeds;
}

}  // namespace

FUZZ_TARGET(data_file_header, Seeds) {
    if (size < 1) return false;
    const size_t choice = data[0] % 3;
    DataCursor cursor;
    cursor.Load(fuzz::Bytes(data + 1, data + size));
    DataFileHeader header;
    if (!OpenDataFile(cursor, kLayouts[choice], kKinds[choice], header)) return false;
    // What the records would read next, and the writer's way of storing a sum and scrambling.
    cursor.ReadInt32();
    cursor.ReadString();
    uint8_t sum = 0;
    ScrambleDataFile(cursor.buffer, header.headerSize, static_cast<int32_t>(cursor.buffer.size()), 3,
                     header.seeds.data(), kScrambleSumThenScramble, &sum, "");
    return true;
}
