#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/window.h"

namespace {

class ClockTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetClock(nullptr); }
};

TEST_F(ClockTest, VirtualClockMovesOnlyWhenTold) {
    auto clock = std::make_shared<platform::VirtualClock>(5000);
    platform::SetClock(clock);
    EXPECT_EQ(platform::GetMicros(), 5000);
    EXPECT_EQ(platform::GetMicros(), 5000);
    EXPECT_EQ(platform::GetTickMs(), 5);
    clock->Advance(16650);
    EXPECT_EQ(platform::GetMicros(), 21650);
    EXPECT_EQ(platform::GetTickMs(), 21);
}

TEST_F(ClockTest, SleepAndWaitAdvanceTheVirtualClockAtOnce) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::SetClock(clock);
    clock->Sleep(250);
    EXPECT_EQ(clock->Peek(), 250);
    clock->Sleep(-5);  // a negative sleep is no sleep
    EXPECT_EQ(clock->Peek(), 250);
    EXPECT_TRUE(platform::WaitMs(1000));
    EXPECT_EQ(clock->Peek(), 1000250);
}

TEST_F(ClockTest, ReadsCanAdvanceSoThatSpinLoopsEnd) {
    auto clock = std::make_shared<platform::VirtualClock>(0, 100);
    platform::SetClock(clock);
    int reads = 0;
    while (platform::GetMicros() < 16650) ++reads;
    EXPECT_EQ(reads, 167);
}

TEST_F(ClockTest, TickWrapsLikeA32BitCounter) {
    auto clock = std::make_shared<platform::VirtualClock>((int64_t{1} << 32) * 1000 + 7000);
    platform::SetClock(clock);
    EXPECT_EQ(platform::GetTickMs(), 7);
}

TEST_F(ClockTest, SystemClockIsMonotonic) {
    platform::SystemClock clock;
    int64_t a = clock.Micros();
    clock.Sleep(2000);
    int64_t b = clock.Micros();
    EXPECT_GE(b - a, 2000);
}

TEST_F(ClockTest, WaitStopsEarlyWhenTheWindowIsAskedToClose) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::SetClock(clock);
    platform::RequestQuit();
    EXPECT_FALSE(platform::WaitMs(100));
    ASSERT_TRUE(platform::OpenWindow(8, 8, 32));  // opening again clears the quit
    EXPECT_TRUE(platform::WaitMs(1));
    platform::CloseWindow();
}

// The frame loop's wait on the microsecond counter: it ends at the deadline as a busy wait
// would, sleeping through all of it but the last kSpinTailMicros, and pumps the window's
// messages at least every kPumpIntervalMicros meanwhile.
TEST_F(ClockTest, PumpUntilMicrosSleepsToTheTailAndEndsAtTheDeadline) {
    // Each read moves the clock by 1 us, so that the spin at the end finishes.
    auto clock = std::make_shared<platform::VirtualClock>(1000, 1);
    platform::SetClock(clock);
    ASSERT_TRUE(platform::OpenWindow(8, 8, 32));
    EXPECT_TRUE(platform::PumpUntilMicros(17650));
    EXPECT_GE(clock->Peek(), 17650);
    EXPECT_LT(clock->Peek(), 17650 + 10);
    // A deadline already passed still pumps once, and a quit is seen at once.
    platform::QuitAfterPumps(1);
    EXPECT_FALSE(platform::PumpUntilMicros(0));
    ASSERT_TRUE(platform::OpenWindow(8, 8, 32));  // clears the quit for the tests after this one
    platform::CloseWindow();
}

TEST_F(ClockTest, PumpUntilMicrosPumpsWhileItSleepsAndStopsOnAQuit) {
    auto clock = std::make_shared<platform::VirtualClock>(0, 1);
    platform::SetClock(clock);
    ASSERT_TRUE(platform::OpenWindow(8, 8, 32));
    // The third pump reports the quit: after the first two sleeps between pumps, not at the deadline.
    platform::QuitAfterPumps(3);
    EXPECT_FALSE(platform::PumpUntilMicros(10000000));
    EXPECT_GE(clock->Peek(), 2 * platform::kPumpIntervalMicros);
    EXPECT_LT(clock->Peek(), 2 * platform::kPumpIntervalMicros + 10);
    ASSERT_TRUE(platform::OpenWindow(8, 8, 32));
    platform::CloseWindow();
}

}  // namespace
