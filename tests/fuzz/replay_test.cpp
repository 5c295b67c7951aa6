// Every fuzz target runs once over its seeds and over the inputs that once broke it (findings/
// <target>/), in the normal test build: a parser that breaks on a known input fails here, under
// the sanitizers, in seconds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_target.h"
#include "support/run_wide_values.h"

namespace {

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

const fuzz::Target& TargetNamed(const std::string& name) {
    for (const fuzz::Target& target : fuzz::Targets())
        if (target.name == name) return target;
    std::abort();
}

TEST_P(FuzzReplay, SeedsAndPastFindingsRunCleanly) {
    testsupport::RunWideScope runWide;
    fuzz::Initialize();
    const fuzz::Target& target = TargetNamed(GetParam());
    const std::vector<fuzz::Seed> seeds = target.seeds();
    ASSERT_FALSE(seeds.empty());
    for (size_t i = 0; i < seeds.size(); ++i) {
        // A valid seed that the reader refuses would seed nothing: the target checks what it should.
        EXPECT_EQ(target.run(seeds[i].bytes.data(), seeds[i].bytes.size()), seeds[i].valid) << "seed " << i;
        fuzz::ResetAfterInput();
    }
    const std::filesystem::path findings = std::filesystem::path(GAME_FUZZ_FINDINGS_DIR) / target.name;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(findings, error)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const fuzz::Bytes input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        target.run(input.data(), input.size());
        fuzz::ResetAfterInput();
    }
}

std::vector<std::string> TargetNames() {
    std::vector<std::string> names;
    for (const fuzz::Target& target : fuzz::Targets()) names.push_back(target.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(TargetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
