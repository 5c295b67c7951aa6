// "TileSetData.dat" in each of its four formats.
#include "data/tileset.h"
#include "fuzz/fuzz_target.h"
#include "support/records_writer.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    std::vector<fuzz::Seed> seeds;
    for (int format = 1; format <= 4; ++format) {
        TilesetFileContent file;
        file.format = format;
        TilesetEntry tiles;
        tiles.name = "Field";
        tiles.images = {"MapChip/Base.png", "MapChip/Water.png"};
        tiles.terrainTags = {0, 1, 2, 3};
        tiles.chipFlags = {0, 0x0F, 0x10, 0x1F};
        file.tilesets = {tiles, tiles};
        seeds.push_back(TilesetFileBytes(file));
    }
    return seeds;
}

}  // namespace

FUZZ_TARGET(tileset, Seeds) {
    // Seeds cleared: a failed check sum ends the program by design.
    fuzz::WriteFile("Data/BasicData/TileSetData.dat", fuzz::WithoutSeeds(fuzz::Bytes(data, data + size), {0, 3, 9}));
    TilesetList list;
    return LoadTilesets(list);
}
