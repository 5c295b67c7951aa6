// Polls the game's input in real time, for tests of real windows whose keys and clicks come from
// another process (xdotool) through the X server.
#pragma once

#include <chrono>

#include "platform/clock.h"
#include "services/input_state.h"
#include "support/real_time_wait.h"

namespace testsupport {

// Polls every 10 ms until `done` holds or the real-time deadline passes; returns `done`. The
// platform's wait pumps the window's messages; the poll then takes what they brought.
template <typename Done>
bool PollInputUntil(Done done) {
    return WaitUntil(
        done,
        [] {
            platform::WaitMs(10);
            TheInputState.Poll();
        },
        std::chrono::milliseconds(0));
}

}  // namespace testsupport
