// Writes part G of a save (the input-replay record) byte by byte from its layout: a flag byte;
// with flag 1 an int32 count and that many pairs of a code byte and its value, one byte for codes
// below 250 and a little-endian int32 for the others.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

struct ReplayPair {
    uint8_t code;
    int32_t value;
};

// Part G with flag 1 and these pairs. `count` replaces the stored count (to make damaged data).
std::vector<uint8_t> ReplayPartBytes(const std::vector<ReplayPair>& pairs, std::optional<int32_t> count = {});
// Part G with only a flag byte.
std::vector<uint8_t> ReplayPartFlagOnly(uint8_t flag);

}  // namespace testsupport
