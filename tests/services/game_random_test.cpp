#include "services/game_random.h"

#include <gtest/gtest.h>

namespace {

TEST(GameRandom, SeedOneGivesTheParkMillerSequenceWithTheRedrawRule) {
    GameRandom(kRandomSet, 1);
    // The tenth plain Park-Miller value, 2007237709, lies above 2,000,000,000 and is drawn again.
    const uint32_t expected[] = {16807,     282475249, 1622650073, 984943658,  1144108930,
                                 470211272, 101027544, 1457850878, 1458777923, 823564440};
    for (uint32_t value : expected) EXPECT_EQ(GameRandom(kRandomNext), value);
}

TEST(GameRandom, ReadAndSetModesReportTheState) {
    EXPECT_EQ(GameRandom(kRandomSet, 12345), 12345u);
    EXPECT_EQ(GameRandom(kRandomRead), 12345u);
    EXPECT_EQ(GameRandom(7), 12345u);  // any other mode reads
    EXPECT_EQ(GameRandom(kRandomNext), 12345u * 16807u % 2147483647u);
}

TEST(GameRandom, AZeroStateIsReplacedAtOnce) {
    uint32_t seeded = GameRandom(kRandomSet, 0);
    EXPECT_NE(seeded, 0u);
    EXPECT_EQ(GameRandom(kRandomRead), seeded);
    // A multiple of the modulus would step to the fixed point 0: the generator must not stay there.
    GameRandom(kRandomSet, 2147483647u);
    EXPECT_NE(GameRandom(kRandomNext), 0u);
    EXPECT_NE(GameRandom(kRandomNext), 0u);
}

}  // namespace
