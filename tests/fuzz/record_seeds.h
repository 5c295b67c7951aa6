// Commands that the record targets share in their seeds: every part of a command's layout, a
// move route with texts among them.
#pragma once

#include <vector>

#include "support/records_writer.h"

namespace fuzz {

inline std::vector<EventCommand> SampleCommands() {
    using namespace testsupport;
    return {
        Command(101, {}, {"Hello", "こんにちは"}),
        Command(121, {2000001, 5, 0, 0x100}, {}, 1),
        WithRoute(Command(201, {-1, 0}), Route({Step(1), Step(12, {3, 4}), Step(45, {1}, "step text")}, 0x07)),
        Command(0),
    };
}

}  // namespace fuzz
