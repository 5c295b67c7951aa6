#include "platform/vorbis_setup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/sound_writers.h"

namespace {

using platform::audio_detail::ReadVorbisSetupCost;
using platform::audio_detail::VorbisSetupCost;
using testsupport::VorbisCodebookSpec;
using testsupport::VorbisResidueSpec;

std::optional<VorbisSetupCost> CostOfSetup(const std::string& header) {
    return ReadVorbisSetupCost(reinterpret_cast<const uint8_t*>(header.data()), header.size());
}

// Every codeword counts, the values of a lattice as libvorbis unpacks them (entries x dimensions,
// not the few it stores), and each residue's patterns with their classes.
TEST(VorbisSetup, CountsTheCellsOfTheTablesLibvorbisBuilds) {
    const std::optional<VorbisSetupCost> cost =
        CostOfSetup(testsupport::VorbisSetupHeader({{2, 9, 1}, {1, 5, 2}, {0, 100, 0}}, {{3, 0}, {2, 0}}));
    ASSERT_TRUE(cost);
    EXPECT_EQ(cost->codewords, 114u);
    EXPECT_EQ(cost->values, 9u * 2 + 5);
    // Pairs of partitions in 3 classes make 9 patterns, in 2 classes 4; three cells each.
    EXPECT_EQ(cost->residueCells, (9u + 4) * 3);
}

// What libvorbis refuses is refused, so that what is measured is what libvorbis would read.
TEST(VorbisSetup, RefusesWhatLibvorbisRefuses) {
    const std::string header = testsupport::VorbisSetupHeader({{2, 9, 1}, {1, 5, 2}}, {{3, 0}});
    std::string comments = header;
    comments[0] = 0x03;
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"not a setup header", comments},
        {"cut short in a codebook", header.substr(0, 20)},
        // 2 dimensions and 2^23 entries take 26 bits.
        {"a codebook beyond 24 bits", testsupport::VorbisSetupHeader({{2, 1u << 23, 0}}, {{1, 0}})},
        // Pairs of 33 classes make 1,089 patterns, more than the classbook's 1,024 entries.
        {"more patterns than classbook entries", testsupport::VorbisSetupHeader({{2, 1024, 0}}, {{33, 0}})},
    };
    for (const auto& [name, bytes] : refused) EXPECT_FALSE(CostOfSetup(bytes)) << name;
    EXPECT_TRUE(CostOfSetup(testsupport::VorbisSetupHeader({{2, 1024, 0}}, {{32, 0}})));
}

}  // namespace
