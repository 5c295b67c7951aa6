// Waits on real time for what another thread or process does (a worker, a server, an X server).
// The deadline is long, minutes, so that a loaded machine never reaches it while the event is
// merely slow: reaching it means the event never came, and the caller's check then fails with
// its own message instead of hanging.
//
// A test of real windows runs many such waits, one after another, in a program that CTest ends
// after a limit of its own: there every wait also ends by the test's budget (RealTimeBudget,
// which the test's X server holds), so that all of them together stay inside that limit.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::seconds kRealTimeDeadline{180};

// What all the waits of one test of real windows may take together. tests/CMakeLists.txt gives
// each program's window tests a CTest limit made of this figure for each test and a margin.
inline constexpr std::chrono::seconds kWindowTestBudget{GAME_WINDOW_TEST_BUDGET_SECONDS};

// The end of the budget in force, in steady-clock ticks since its epoch; 0 while none is.
inline std::atomic<std::chrono::steady_clock::rep> realTimeBudgetEnd{0};

// While one lives, every wait below ends by `length` from its making at the latest: waits that
// start later return at once (with what their condition says then).
class RealTimeBudget {
public:
    explicit RealTimeBudget(std::chrono::seconds length) {
        realTimeBudgetEnd = (std::chrono::steady_clock::now() + length).time_since_epoch().count();
    }
    ~RealTimeBudget() { realTimeBudgetEnd = 0; }
    RealTimeBudget(const RealTimeBudget&) = delete;
    RealTimeBudget& operator=(const RealTimeBudget&) = delete;
};

// The end of a wait that starts now: kRealTimeDeadline from now, or the budget's end if sooner.
inline std::chrono::steady_clock::time_point WaitDeadline() {
    const auto deadline = std::chrono::steady_clock::now() + kRealTimeDeadline;
    const auto budgetEnd = realTimeBudgetEnd.load();
    if (budgetEnd == 0) return deadline;
    return std::min(deadline, std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(budgetEnd)));
}

// Calls `step` and checks `done` until `done` holds or the deadline passes; returns `done`.
template <typename Done, typename Step>
bool WaitUntil(Done done, Step step, std::chrono::milliseconds pause = std::chrono::milliseconds(2)) {
    const auto deadline = WaitDeadline();
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        step();
        std::this_thread::sleep_for(pause);
    }
    return true;
}

template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds pause = std::chrono::milliseconds(2)) {
    return WaitUntil(done, [] {}, pause);
}

}  // namespace testsupport
