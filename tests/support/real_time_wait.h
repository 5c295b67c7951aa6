// Waits on real time for what another thread or process does (a worker, a server, an X server).
// The deadline is long, minutes, so that a loaded machine never reaches it while the event is
// merely slow: reaching it means the event never came, and the caller's check then fails with
// its own message instead of hanging.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::seconds kRealTimeDeadline{180};

// Calls `step` and checks `done` until `done` holds or the deadline passes; returns `done`.
template <typename Done, typename Step>
bool WaitUntil(Done done, Step step, std::chrono::milliseconds pause = std::chrono::milliseconds(2)) {
    const auto deadline = std::chrono::steady_clock::now() + kRealTimeDeadline;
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
