// "CommonEvent.dat", the common events with their commands and move routes.
#include "data/common_event.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/record_seeds.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    CommonEventFileContent file;
    file.events = {CommonEvent("Start", fuzz::SampleCommands()), CommonEvent("Second", {Command(0)})};
    std::vector<fuzz::Seed> seeds = {fuzz::Seed(CommonEventFileBytes(file))};
    // Events that stop after fewer sections, and text in the game's code page.
    file.events[0].sections = 2;
    file.events[1].sections = 4;
    file.header.utf8 = false;
    seeds.push_back(CommonEventFileBytes(file));
    return seeds;
}

}  // namespace

FUZZ_TARGET(common_events, Seeds) {
    // Seeds cleared: a failed check sum ends the program by design.
    fuzz::WriteFile("Data/BasicData/CommonEvent.dat", fuzz::WithoutSeeds(fuzz::Bytes(data, data + size), {0, 3, 9}));
    return LoadCommonEvents("BasicData/CommonEvent.dat");
}
