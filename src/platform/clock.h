// The game's clock: a millisecond tick, a microsecond counter and a wait that keeps the window
// responsive. Production reads SDL's counters; tests install a virtual clock so that frame
// loops run instantly and give the same timings on every run.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since an arbitrary start; never goes backwards.
    virtual int64_t Micros() = 0;
    // Lets `micros` pass.
    virtual void Sleep(int64_t micros) = 0;
};

// Reads the performance counter of the system.
class SystemClock final : public Clock {
public:
    SystemClock();
    int64_t Micros() override;
    void Sleep(int64_t micros) override;

private:
    uint64_t start_;
    uint64_t frequency_;
};

// A clock that moves only when told: by Advance, by Sleep (which returns at once), and by
// `microsPerRead` on every read so that loops that spin on the counter still end. The download
// worker reads and sleeps on it beside the main thread, so its counters are atomic.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(int64_t startMicros = 0, int64_t microsPerRead = 0)
        : now_(startMicros), microsPerRead_(microsPerRead) {}
    int64_t Micros() override;
    void Sleep(int64_t micros) override;
    void Advance(int64_t micros) { now_ += micros; }
    void SetMicrosPerRead(int64_t micros) { microsPerRead_ = micros; }
    int64_t Peek() const { return now_.load(); }

private:
    std::atomic<int64_t> now_;
    std::atomic<int64_t> microsPerRead_;
};

// Installs the clock that the functions below read; nullptr restores the system clock.
void SetClock(std::shared_ptr<Clock> clock);
Clock& CurrentClock();

// Milliseconds since the clock started, as a 32-bit tick (wraps like the system tick).
int32_t GetTickMs();
// Microseconds since the clock started.
int64_t GetMicros();
// Waits `ms` milliseconds while pumping window messages. Returns false when the window was
// asked to close during the wait.
bool WaitMs(int ms);

// The last part of a PumpUntilMicros wait, which it spins on the counter rather than sleeps: a
// sleeping thread wakes a little late (here 45-65 us, 110 us for one sleep in a hundred), a
// spinning one at once.
inline constexpr int64_t kSpinTailMicros = 150;
// Reads of one value in a row after which that spin takes the counter for stopped and sleeps the
// rest of the wait: a real counter moves every microsecond and a read costs tens of nanoseconds,
// so it repeats a value a few dozen times at most, while a virtual clock moves only when told (by
// a sleep) and would hold the spin for ever.
inline constexpr int kStillReadsEndSpin = 1000;
// The longest sleep of WaitMs and PumpUntilMicros between two pumps of the window's messages:
// input is read once a frame anyway, so the pumps inside a wait only keep the window answering
// its system during long waits.
inline constexpr int64_t kPumpIntervalMicros = 8000;

// Pumps window messages until the microsecond counter is at `deadline` or past it, as a busy
// wait that pumps between readings would, but sleeps through all of the wait except its last
// kSpinTailMicros, which it spins on the counter alone: it ends as exactly and leaves the core
// free. It pumps at least once and then at least every kPumpIntervalMicros until the tail. A
// counter that stops in the tail (kStillReadsEndSpin) has the rest slept instead. Returns false as
// soon as a pump reports that the window was asked to close.
bool PumpUntilMicros(int64_t deadline);

}  // namespace platform
