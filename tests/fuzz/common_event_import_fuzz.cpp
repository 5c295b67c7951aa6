// Import files of common events (the events of an exported ".common" file read into the list).
#include "data/common_event.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/record_seeds.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    const std::vector<CommonEventEntry> events = {CommonEvent("Imported", fuzz::SampleCommands()),
                                                  CommonEvent("Other", {Command(0)})};
    return {CommonEventImportBytes(events, true), CommonEventImportBytes(events, false)};
}

}  // namespace

FUZZ_TARGET(common_event_import, Seeds) {
    const std::string path = fuzz::WriteFile("Import.common", data, size);
    CommonEventList = CommonEventTable();
    const bool read = ImportCommonEvents(path, 0) >= 0;
    return ImportCommonEvents(path, 3) >= 0 && read;  // past the end of the list, which grows
}
