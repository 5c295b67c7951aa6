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

// A virtual clock seen through a count of its reads: it moves 1 us every `readsPerMicro` reads
// (never, with 0: a still clock, as VirtualClock's default is) and notes where its last sleep
// began. A spin that never ends would hang the test; instead the clock leaps far ahead after
// kGiveUpReads reads, and the test fails on the count.
class CountedClock final : public platform::Clock {
public:
    static constexpr int64_t kGiveUpReads = 10'000'000;

    CountedClock(int64_t start, int64_t readsPerMicro) : inner_(start), readsPerMicro_(readsPerMicro) {}
    int64_t Micros() override {
        const int64_t now = inner_.Micros();
        ++reads_;
        if (reads_ == kGiveUpReads) inner_.Advance(int64_t{1} << 40);
        if (readsPerMicro_ > 0 && reads_ % readsPerMicro_ == 0) inner_.Advance(1);
        return now;
    }
    void Sleep(int64_t micros) override {
        lastSleepFrom_ = inner_.Peek();
        inner_.Sleep(micros);
    }
    int64_t Peek() const { return inner_.Peek(); }
    int64_t Reads() const { return reads_; }
    int64_t LastSleepFrom() const { return lastSleepFrom_; }

private:
    platform::VirtualClock inner_;
    int64_t readsPerMicro_;
    int64_t reads_ = 0;
    int64_t lastSleepFrom_ = -1;
};

// The spin of the tail ends on a counter that moves, however many reads it repeats a value for (a
// real counter repeats its microsecond for a few dozen), and sleeps the rest on one that does not.
TEST_F(ClockTest, PumpUntilMicrosSpinsOnAMovingCounterAndSleepsOnAStillOne) {
    constexpr int64_t kDeadline = 17650, kTail = kDeadline - platform::kSpinTailMicros;
    const struct {
        int64_t readsPerMicro;
        bool spins;
    } cases[] = {{1, true}, {platform::kStillReadsEndSpin - 1, true}, {0, false}};
    ASSERT_TRUE(platform::OpenWindow(8, 8, 32));
    for (const auto& c : cases) {
        auto clock = std::make_shared<CountedClock>(1000, c.readsPerMicro);
        platform::SetClock(clock);
        EXPECT_TRUE(platform::PumpUntilMicros(kDeadline));
        EXPECT_LT(clock->Reads(), CountedClock::kGiveUpReads) << "the spin did not end, " << c.readsPerMicro;
        EXPECT_GE(clock->Peek(), kDeadline) << c.readsPerMicro;
        EXPECT_LE(clock->Peek(), kDeadline + 1) << c.readsPerMicro;
        if (c.spins) {
            EXPECT_LT(clock->LastSleepFrom(), kTail) << "slept in the tail, " << c.readsPerMicro;
        } else {
            EXPECT_EQ(clock->LastSleepFrom(), kTail);
            EXPECT_EQ(clock->Peek(), kDeadline);
            EXPECT_LE(clock->Reads(), 10 + platform::kStillReadsEndSpin);
        }
    }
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
