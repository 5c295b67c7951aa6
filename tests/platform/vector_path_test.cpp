#include "platform/vector_path.h"

#include <gtest/gtest.h>

namespace {

using platform::AllowedVectorPath;
using platform::ProcessorVectorPath;
using platform::ScopedVectorPathCap;
using platform::VectorPath;

// Caps nest, each putting back the one before; a cap never allows more than the processor has.
TEST(VectorPath, CapsNestAndNeverExceedTheProcessor) {
    const VectorPath processor = ProcessorVectorPath();
    ASSERT_EQ(AllowedVectorPath(), processor);
    {
        const ScopedVectorPathCap plain(VectorPath::Plain);
        EXPECT_EQ(AllowedVectorPath(), VectorPath::Plain);
        {
            const ScopedVectorPathCap wide(VectorPath::Avx512);
            EXPECT_EQ(AllowedVectorPath(), processor);
        }
        EXPECT_EQ(AllowedVectorPath(), VectorPath::Plain);
    }
    EXPECT_EQ(AllowedVectorPath(), processor);
}

}  // namespace
