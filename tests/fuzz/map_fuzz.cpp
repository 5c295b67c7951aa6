// Map files: the header, the tile layers and the events with their pages.
#include "data/map_data.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/record_seeds.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    MapFileContent map;
    map.width = 3;
    map.height = 2;
    map.events = {Event(5, 1, 1, {Page(fuzz::SampleCommands())}, "Sign"), Event(2, 0, 1, {Page({Command(0)})})};
    map.events[0].pages[0].condition = Conditions({{1000003, ConditionComparison::Equal, 1}});
    std::vector<fuzz::Seed> seeds = {fuzz::Seed(MapFileBytes(map))};
    map.tiles.assign(3 * 3 * 2, 100000);
    map.tiles[4] = 5;
    map.header.form = HeaderForm::Scrambled;
    map.header.utf8 = false;
    seeds.push_back(MapFileBytes(map));
    return seeds;
}

}  // namespace

FUZZ_TARGET(map, Seeds) {
    // Seeds cleared: a failed check sum ends the program by design.
    fuzz::WriteFile("Data/MapData/Fuzz.mps", fuzz::WithoutSeeds(fuzz::Bytes(data, data + size), {0, 3, 9}));
    MapData map;
    return LoadMapFile(map, "MapData/Fuzz.mps");
}
