/*
 * Builds the input-replay record in memory, either complete with its pairs or as a bare flag byte.
 */
#include "support/replay_part_writer.h"

namespace testsupport {
namespace {

constexpr uint8_t kFirstWideCode = 250;

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    // Low byte first: 258 goes out as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> ReplayPartBytes(const std::vector<ReplayPair>& pairs, std::optional<int32_t> count) {
    std::vector<uint8_t> out{1};
    // A given count changes this field alone: 5 with two pairs stores 5 and still writes two
    // pairs.
    PutInt32(out, count.value_or(static_cast<int32_t>(pairs.size())));
    for (const ReplayPair& p : pairs) {
        out.push_back(p.code);
        if (p.code < kFirstWideCode)
            out.push_back(static_cast<uint8_t>(p.value));
        else
            PutInt32(out, p.value);
    }
    return out;
}

std::vector<uint8_t> ReplayPartFlagOnly(uint8_t flag) {
    return {flag};
}

}  // namespace testsupport
