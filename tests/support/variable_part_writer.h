// Writes part C of a save (the variable store) byte by byte from its layout: the random state;
// the map self variables (maps, events, a byte count and the values); the series; the string
// variables; the common events' self variables (a byte count and the values); their string self
// variables (a byte count and the strings). Strings carry an int32 length with the NUL (saves of
// format 111 on) or an int16 one (older saves); their bytes go in as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct VariablePart {
    int32_t randomState = 12345;
    std::vector<std::vector<std::vector<int32_t>>> mapSelf;
    std::vector<std::vector<int32_t>> series;
    std::vector<std::string> strings;
    std::vector<std::vector<int32_t>> commonSelf;
    std::vector<std::vector<std::string>> commonSelfStrings;
    bool int16Lengths = false;
    // Counts written in place of the true ones (to make damaged data).
    std::optional<int32_t> mapCount, seriesCount, stringCount, commonCount, commonStringCount;
};

std::vector<uint8_t> VariablePartBytes(const VariablePart& part);

}  // namespace testsupport
