#include "platform/clock.h"

#include <SDL.h>
#include <sys/prctl.h>

#include <thread>

#include "platform/window.h"

namespace platform {

SystemClock::SystemClock()
    : start_(SDL_GetPerformanceCounter()), frequency_(SDL_GetPerformanceFrequency()) {}

int64_t SystemClock::Micros() {
    uint64_t ticks = SDL_GetPerformanceCounter() - start_;
    // Split the division so that the multiplication by a million cannot overflow.
    return static_cast<int64_t>(ticks / frequency_ * 1000000 + ticks % frequency_ * 1000000 / frequency_);
}

void SystemClock::Sleep(int64_t micros) {
    if (micros <= 0) return;
    // The kernel may let a sleep run on by the thread's timer slack (50 us by default) to
    // gather wake-ups; the frame pacing wants its sleeps to end on time.
    thread_local bool exactSleeps = [] { return prctl(PR_SET_TIMERSLACK, 1UL) == 0; }();
    (void)exactSleeps;
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

int64_t VirtualClock::Micros() { return now_.fetch_add(microsPerRead_.load()); }

void VirtualClock::Sleep(int64_t micros) {
    if (micros > 0) now_ += micros;
}

namespace {
std::shared_ptr<Clock>& ClockSlot() {
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
}  // namespace

void SetClock(std::shared_ptr<Clock> clock) {
    ClockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

Clock& CurrentClock() { return *ClockSlot(); }

int32_t GetTickMs() { return static_cast<int32_t>(static_cast<uint32_t>(CurrentClock().Micros() / 1000)); }

int64_t GetMicros() { return CurrentClock().Micros(); }

bool WaitMs(int ms) {
    Clock& clock = CurrentClock();
    int64_t end = clock.Micros() + static_cast<int64_t>(ms) * 1000;
    bool running = PumpMessages();
    for (int64_t now = clock.Micros(); running && now < end; now = clock.Micros()) {
        clock.Sleep(std::min(end - now, kPumpIntervalMicros));
        running = PumpMessages();
    }
    return running;
}

bool PumpUntilMicros(int64_t deadline) {
    Clock& clock = CurrentClock();
    const int64_t tail = deadline - kSpinTailMicros;
    bool running = PumpMessages();
    for (int64_t now = clock.Micros(); running && now < tail; now = clock.Micros()) {
        clock.Sleep(std::min(tail - now, kPumpIntervalMicros));
        running = PumpMessages();
    }
    if (!running) return false;
    // The tail reads the counter alone: the next pump comes a moment later, with the next pass.
    int64_t last = -1;
    int still = 0;
    for (int64_t now = clock.Micros(); now < deadline; now = clock.Micros()) {
        if (now != last) {
            last = now;
            still = 0;
        } else if (++still >= kStillReadsEndSpin) {
            clock.Sleep(deadline - now);
            break;
        }
    }
    return true;
}

}  // namespace platform
