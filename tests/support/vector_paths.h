// Runs a test once on each vector path of the per-pixel loops (platform/vector_path.h), so that the
// narrower loops that most players' processors take are checked on a machine that has wider ones.
//
//   class GraphicsThingEachPath : public testsupport::EachVectorPath {};
//   TEST_P(GraphicsThingEachPath, Case) { ...; ExpectRan(platform::VectorLoop::Blend); }
//   INSTANTIATE_ON_EACH_VECTOR_PATH(GraphicsThingEachPath);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/vector_path.h"

namespace testsupport {

// The widest loop each family has: a family runs its widest where the path under test is wider.
inline platform::VectorPath WidestLoopOf(platform::VectorLoop loop) {
    using platform::VectorLoop;
    using platform::VectorPath;
    switch (loop) {
        case VectorLoop::Hsb:
        case VectorLoop::BlurBoxes:
            return VectorPath::Avx512;
        case VectorLoop::Blend:
        case VectorLoop::Transpose:
        case VectorLoop::BilinearSample:
            return VectorPath::Avx2;
    }
    return VectorPath::Plain;
}

// The fixture: each test runs with the paths capped at its parameter, and is skipped where the
// processor lacks that path. The cap is lifted after the test.
class EachVectorPath : public ::testing::TestWithParam<platform::VectorPath> {
protected:
    void SetUp() override {
        if (GetParam() > platform::ProcessorVectorPath())
            GTEST_SKIP() << "this processor has no " << platform::VectorPathName(GetParam()) << " instructions";
        cap_.emplace(GetParam());
        platform::ForgetVectorPaths();
    }
    void TearDown() override {
        cap_.reset();
        platform::ForgetVectorPaths();
    }

    // Expects that the loops of `loop` ran during the test, on the path under test (or on their
    // widest, where they have none as wide): a choice that ignored the cap would go unseen, as
    // every path gives the same pixels.
    void ExpectRan(platform::VectorLoop loop) const {
        const platform::VectorPath want = std::min(GetParam(), WidestLoopOf(loop));
        const std::optional<platform::VectorPath> ran = platform::LastVectorPath(loop);
        ASSERT_TRUE(ran.has_value()) << "the loops of family " << static_cast<int>(loop) << " never ran";
        EXPECT_EQ(*ran, want) << "family " << static_cast<int>(loop);
    }

private:
    std::optional<platform::ScopedVectorPathCap> cap_;
};

inline std::string VectorPathTestName(const ::testing::TestParamInfo<platform::VectorPath>& info) {
    return platform::VectorPathName(info.param);
}

}  // namespace testsupport

#define INSTANTIATE_ON_EACH_VECTOR_PATH(suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(                                                                                     \
        EachPath, suite,                                                                                          \
        ::testing::Values(platform::VectorPath::Plain, platform::VectorPath::Avx2, platform::VectorPath::Avx512), \
        testsupport::VectorPathTestName)
